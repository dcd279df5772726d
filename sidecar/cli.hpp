// The command line: serve, devices, transcribe, help and version. Anything else is a usage error.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace nolt {

struct ServeArgs {
    std::string host = "127.0.0.1";
    std::uint16_t port = 0;
    int parent_pid = 0;  // filled in by main
};
struct DevicesArgs {};
struct TranscribeArgs {
    std::string model;
    std::string language;  // empty: auto-detect
    bool translate = false;
    std::string audio;
};
struct HelpArgs {};
struct VersionArgs {};
struct UsageError {
    std::string message;  // "error: ..."
};

using Command = std::variant<ServeArgs, DevicesArgs, TranscribeArgs, HelpArgs, VersionArgs, UsageError>;

// `args` excludes the program name.
Command parse_command_line(std::span<const std::string_view> args);

std::string usage_text();

// An argument as it may be shown: the query of a URL (a deep link can carry an auth code) is left out.
std::string displayable_argument(std::string_view arg);

}  // namespace nolt
