/*
 * Turns the program's arguments into one Command value, or into a UsageError whose text is ready
 * to print. The first word picks the command, and the words after it go to that command's own
 * parser, which walks them once from left to right. The option helper answers through its return
 * value and through an error slot shared by the whole walk, so a parser must look at the slot
 * before it takes a word for something else. No file is opened: a model or audio name is checked
 * only for being present.
 */
#include "cli.hpp"

#include <arpa/inet.h>

#include <charconv>
#include <optional>

#include "log.hpp"

namespace nolt {
namespace {

UsageError usage_error(std::string message) {
    return UsageError{"error: " + std::move(message)};
}

// The whole text must be digits: from_chars takes no leading space, '+' or, for an unsigned value,
// '-', and the test on `end` turns down a tail as in "80x". 65536 fits the unsigned but is refused
// before the cast, which would wrap it to 0.
std::optional<std::uint16_t> parse_port(std::string_view s) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

bool is_loopback_address(const std::string& host) {
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return ::inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// "--name value" or "--name=value" at args[i]; advances i past what it used.
std::optional<std::string> option_value(std::span<const std::string_view> args, std::size_t& i, std::string_view name,
                                        std::optional<UsageError>& error) {
    const std::string_view arg = args[i];
    if (arg == name) {
        if (i + 1 >= args.size()) {
            error = usage_error(std::string(name) + " needs a value");
            return std::nullopt;
        }
        // The next word is taken as it stands, even one that begins with a dash.
        i += 1;
        return std::string(args[i]);
    }
    // The '=' test keeps a longer word such as --portable from matching --port. "--port=" gives an
    // empty string, which counts as a value.
    if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
        return std::string(arg.substr(name.size() + 1));
    }
    // Reached for a word that is not this option; `error` stays untouched, which tells this case
    // from a missing value.
    return std::nullopt;
}

Command parse_serve(std::span<const std::string_view> args) {
    ServeArgs serve;
    std::optional<UsageError> error;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (auto port = option_value(args, i, "--port", error)) {
            const auto parsed = parse_port(*port);
            if (!parsed) return usage_error("invalid port '" + valid_utf8(*port) + "' (0..65535)");
            serve.port = *parsed;
        } else if (auto host = option_value(args, i, "--host", error)) {
            if (!is_loopback_address(*host)) {
                return usage_error("--host must be a loopback address (127.0.0.0/8 or ::1), not '" + valid_utf8(*host) +
                                   "'");
            }
            serve.host = *host;
        } else if (error) {
            // An option that lacks its value matches no branch above, so this has to come before
            // the word is called unknown.
            return *error;
        } else {
            return usage_error("unknown option '" + displayable_argument(args[i]) + "' for serve");
        }
    }
    // An option given twice keeps its last value.
    return serve;
}

Command parse_transcribe(std::span<const std::string_view> args) {
    TranscribeArgs t;
    std::optional<UsageError> error;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (auto model = option_value(args, i, "--model", error)) {
            t.model = *model;
        } else if (auto language = option_value(args, i, "--language", error)) {
            t.language = *language;
        } else if (error) {
            return *error;
        } else if (args[i] == "--translate") {
            t.translate = true;
        } else if (args[i].starts_with("-") && args[i] != "-") {
            // A lone "-" is let through and becomes the audio argument.
            return usage_error("unknown option '" + displayable_argument(args[i]) + "' for transcribe");
        } else if (t.audio.empty()) {
            t.audio = args[i];
        } else {
            return usage_error("transcribe takes one audio file");
        }
    }
    // "--model=" with nothing after it ends here too, since empty stands for not given.
    if (t.model.empty()) return usage_error("transcribe needs --model <file>");
    if (t.audio.empty()) return usage_error("transcribe needs an audio file");
    return t;
}

}  // namespace

Command parse_command_line(std::span<const std::string_view> args) {
    if (args.empty()) return usage_error("missing command");
    const std::string_view command = args[0];
    const auto rest = args.subspan(1);
    // Words after help or version are ignored, whereas devices turns them down.
    if (command == "--help" || command == "-h" || command == "help") return HelpArgs{};
    if (command == "--version") return VersionArgs{};
    if (command == "serve") return parse_serve(rest);
    if (command == "devices") {
        if (!rest.empty()) return usage_error("devices takes no arguments");
        return DevicesArgs{};
    }
    if (command == "transcribe") return parse_transcribe(rest);
    return usage_error("unknown command '" + displayable_argument(command) + "'");
}

std::string usage_text() {
    return "usage: nolt <command>\n"
           "\n"
           "commands:\n"
           "  serve [--port N] [--host ADDR]   serve the speech API on a loopback address (port 0: any free port)\n"
           "  devices                          list the GPUs as JSON\n"
           "  transcribe --model FILE [--language CODE] [--translate] AUDIO\n"
           "                                   print the transcript of AUDIO as [start --> end] text lines\n"
           "  --help                           show this help\n"
           "  --version                        show the version\n"
           "\n"
           "environment: NOLT_FFMPEG_PATH (ffmpeg to decode non-WAV audio), NOLT_LOG (error|warn|info|debug)\n";
}

std::string displayable_argument(std::string_view arg) {
    const std::size_t scheme = arg.find("://");
    const std::size_t query = arg.find('?');
    if (scheme != std::string_view::npos && query != std::string_view::npos && query > scheme) {
        return valid_utf8(arg.substr(0, query)) + "?...";
    }
    return valid_utf8(arg);
}

}  // namespace nolt
