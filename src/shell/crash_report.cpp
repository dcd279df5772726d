/*
 * Prepares the hand-over to the crash reporter while the process still runs normally, and builds
 * the text of the crash e-mail. attach_crash_handler gathers the reporter's command line and
 * environment in advance and gives them to the platform's handler. In the reporter process,
 * run_crash_reporter joins diagnostics_text and log_tail through crash_mail_link.
 */
#include "shell/crash_report.hpp"

#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include <fmt/core.h>

#include "base/build_info.hpp"
#include "base/utf8_text.hpp"
#include "platform/crash_signals.hpp"
#include "platform/executable.hpp"
#include "platform/os_info.hpp"
#include "shell/log_targets.hpp"
#include "shell/logging_setup.hpp"
#include "shell/setup.hpp"

namespace orlavinth::shell {
namespace {

// This process's environment for the reporter, which it tells apart by the one variable added.
std::vector<std::string> reporter_environment() {
    // The "=" belongs to the marker, so a variable whose longer name merely begins with the same
    // text is kept.
    const std::string marker = std::string(k_crash_reporter_variable) + "=";
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        if (!std::string_view(*entry).starts_with(marker)) entries.emplace_back(*entry);
    // Inherited entries of this name were left out above, so the variable occurs once, with the
    // value that is_crash_reporter_process compares against.
    entries.push_back(marker + "1");
    return entries;
}

}  // namespace

std::string diagnostics_text() {
    return fmt::format("Commit Hash: {}\nArch: {}\nPlatform: {}\nOS: {}\nOS Version: {}\nModels: {}\nAVX2: {}",
                       build_info::commit_hash(), "x86_64", platform::platform_name(), platform::os_type(),
                       platform::os_version(), "List of models", __builtin_cpu_supports("avx2") ? "true" : "false");
}

std::string log_tail(const std::filesystem::path& log_file) {
    std::ifstream in(log_file, std::ios::binary);
    if (!in) return {};
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    // The whole file is checked first because the walk below recognises characters by their bit
    // pattern, which holds only for valid UTF-8. One bad byte anywhere gives an empty tail.
    if (!is_valid_utf8(text)) return {};
    // Walk back over k_log_tail_chars character starts (bytes that are not UTF-8 continuation bytes).
    size_t start = text.size();
    size_t chars = 0;
    while (start > 0 && chars < k_log_tail_chars) {
        --start;
        // For "é", the bytes C3 A9, A9 masks to 0x80 and is passed over, while C3 masks to 0xC0
        // and counts. The walk therefore stops on a first byte and never cuts a character.
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) ++chars;
    }
    return text.substr(start);
}

std::string crash_mail_link(std::string_view support_address, std::string_view diagnostics, std::string_view log_tail) {
    const std::string body = fmt::format(
        "Please describe what you were doing when Orlavinth crashed:\n\n\n--- diagnostics ---\n{}\n\n--- recent logs "
        "---\n{}",
        diagnostics, log_tail);
    // The subject is already encoded in the format text, so only the body goes through
    // percent_encode.
    return fmt::format("mailto:{}?subject=Orlavinth%20crash%20report&body={}", support_address, percent_encode(body));
}

void attach_crash_handler() {
    platform::CrashHandlerSetup setup{k_setup_target, "Crash exception code: ", logging::log_file_descriptor(),
                                      std::nullopt};
    // Without the application handle the crash is only logged.
    if (app_handle_slot()) {
        // These become argv[0] and argv[1] of run_crash_reporter. If either is missing, the
        // reporter stays unset, but the handler is still installed.
        auto executable = platform::current_executable();
        auto log_file = log_file_path();
        if (executable && log_file)
            setup.reporter =
                platform::CrashReporterCommand{{executable->string(), log_file->string()}, reporter_environment()};
        else
            logging::warn(k_setup_target, "the crash reporter cannot be prepared");
    }
    platform::install_crash_handler(std::move(setup));
}

}  // namespace orlavinth::shell
