// Crash reporting: the diagnostics block, the crash e-mail, and the crash handler installed at start-up. At a crash
// the handler logs the signal and starts this executable again as the reporter (crash_reporter.hpp), which shows
// the dialog and opens the e-mail: nothing of that may run inside a signal handler.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/http_client.hpp"

namespace orlavinth::shell {

// Set to "1" in the reporter's environment, and only there.
inline constexpr std::string_view k_crash_reporter_variable = "ORLAVINTH_CRASH_REPORTER";
inline constexpr size_t k_log_tail_chars = 4000;

// "Commit Hash: …\nArch: x86_64\nPlatform: linux\nOS: linux\nOS Version: …\nModels: List of models\nAVX2: …".
std::string diagnostics_text();

// The mail link encodes as every other URL part does.
using http::percent_encode;

// The last 4000 characters (Unicode scalar values) of the file, all of it when shorter; "" when it cannot be read
// or is not UTF-8.
std::string log_tail(const std::filesystem::path& log_file);

// "mailto:<address>?subject=Orlavinth%20crash%20report&body=<the encoded body>".
std::string crash_mail_link(std::string_view support_address, std::string_view diagnostics, std::string_view log_tail);

// Installs the crash handler for the rest of the process; a second call changes nothing. Main thread, after
// logging started and the application handle was kept.
void attach_crash_handler();

}  // namespace orlavinth::shell
