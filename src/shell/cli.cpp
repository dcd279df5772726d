/*
 * Runs nolt as a child process and turns the way it ended into the application's own exit code.
 * run_cli gathers the program, its companions and the arguments into a command; run_cli_nolt
 * spawns it, relays both output streams and waits. A failure travels back as an error result,
 * which run_cli logs and then returns, so the exit request is reached only after a child has run
 * to its end.
 */
#include "shell/cli.hpp"

#include <unistd.h>

#include <memory>
#include <utility>

#include <fmt/core.h>

#include "base/line_relay.hpp"
#include "base/logging.hpp"
#include "base/process.hpp"
#include "platform/app_builder.hpp"
#include "sidecar_client/nolt_binaries.hpp"

namespace orlavinth::shell {

Result<int> run_cli_nolt(const CliNoltCommand& command, int out_fd, int err_fd) {
    std::vector<std::string> argv{command.program.string()};
    argv.insert(argv.end(), command.args.begin(), command.args.end());

    process::SpawnOptions options;
    // nolt reads what the user types into the terminal that started us.
    options.stdin_mode = process::StdinMode::inherit;
    if (command.ffmpeg) options.env.push_back({"NOLT_FFMPEG_PATH", command.ffmpeg->string()});
    if (command.diarize) options.env.push_back({"NOLT_DIARIZE_PATH", command.diarize->string()});
    // Both relays are fed by the spawner's one reader thread, so each line is written whole.
    auto out_relay = std::make_shared<LineRelay>(out_fd);
    auto err_relay = std::make_shared<LineRelay>(err_fd);
    // Each sink shares ownership of its relay with this function, so the relay stays alive for the
    // reader thread and is still there to be finished after the wait.
    options.stdout_sink = process::OutputSink::chunks([out_relay](std::string_view bytes) { out_relay->feed(bytes); });
    options.stderr_sink = process::OutputSink::chunks([err_relay](std::string_view bytes) { err_relay->feed(bytes); });

    Result<process::Child> child = process::Child::spawn(argv, std::move(options));
    if (!child) return Error(fmt::format("failed to spawn nolt: {}", child.error().message()));
    // Returns once the child has ended and its output has reached the relays.
    Result<process::ExitStatus> status = child->wait();
    if (!status) return Error(fmt::format("failed to wait for nolt: {}", status.error().message()));
    // Finishing has to follow the wait: before that, the reader thread could still be feeding the
    // relays.
    out_relay->finish();
    err_relay->finish();
    // A child ended by a signal has no exit code, so signal 9 gives 128 + 9 = 137.
    if (const auto code = status->code()) return *code;
    return 128 + status->signal().value_or(0);
}

void run_cli(const platform::AppHandle& app) {
    Result<std::filesystem::path> program = sidecar_client::find_nolt_binary();
    if (!program) {
        logging::log_error(program.error());
        return;
    }
    CliNoltCommand command{
        std::move(program).value(), {}, sidecar_client::find_nolt_ffmpeg(), sidecar_client::find_nolt_diarize_binary()};
    const std::vector<std::string>& args = app.args();
    // The first argument is the application's own name and is skipped; the check for an empty list
    // keeps begin() + 1 within range.
    if (!args.empty()) command.args.assign(args.begin() + 1, args.end());

    Result<int> code = run_cli_nolt(command, STDOUT_FILENO, STDERR_FILENO);
    if (!code) {
        logging::log_error(code.error());
        return;
    }
    platform::request_exit(app, *code);
}

}  // namespace orlavinth::shell
