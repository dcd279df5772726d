// nolt: the Whisper speech server the app runs beside itself, and a small command-line transcriber.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "cli.hpp"
#include "commands.hpp"
#include "log.hpp"

#ifndef NOLT_VERSION
#define NOLT_VERSION "0.0.0"
#endif

namespace {

void configure_logging() {
    if (const char* level = std::getenv("NOLT_LOG"); level != nullptr && level[0] != '\0') {
        if (const auto parsed = nolt::parse_log_level(level)) {
            nolt::set_log_level(*parsed);
        } else {
            nolt::log_warn("NOLT_LOG={} is not one of error, warn, info, debug; using warn", level);
        }
    }
    nolt::route_engine_logs();
}

int run(const nolt::Command& command, pid_t parent) {
    return std::visit(
        [parent](const auto& args) -> int {
            using T = std::decay_t<decltype(args)>;
            if constexpr (std::is_same_v<T, nolt::ServeArgs>) {
                nolt::ServeArgs serve = args;
                serve.parent_pid = parent;
                return nolt::run_serve(serve);
            } else if constexpr (std::is_same_v<T, nolt::DevicesArgs>) {
                return nolt::run_devices();
            } else if constexpr (std::is_same_v<T, nolt::TranscribeArgs>) {
                return nolt::run_transcribe(args);
            } else if constexpr (std::is_same_v<T, nolt::HelpArgs>) {
                std::fputs(nolt::usage_text().c_str(), stdout);
                return 0;
            } else if constexpr (std::is_same_v<T, nolt::VersionArgs>) {
                std::puts("nolt " NOLT_VERSION);
                return 0;
            } else {
                std::fprintf(stderr, "%s\n%s", args.message.c_str(), nolt::usage_text().c_str());
                return 2;
            }
        },
        command);
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything else: the later we look, the likelier a parent that died at once goes unnoticed.
    const pid_t parent = ::getppid();
    // Writes to a closed connection or pipe must fail with EPIPE, not end the server.
    ::signal(SIGPIPE, SIG_IGN);
    configure_logging();
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return run(nolt::parse_command_line(args), parent);
}
