// Leveled log lines on stderr: "E message", "W ...", "I ...", "D ...". The app keeps the first bytes of our
// stderr to explain failures, so chatter stays below the default level (warn) and every line is valid UTF-8
// (its reader stops at the first line that is not). Any thread.
#pragma once

#include <fmt/format.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nolt {

enum class LogLevel { error, warn, info, debug };

std::optional<LogLevel> parse_log_level(std::string_view name);
void set_log_level(LogLevel level);
bool log_enabled(LogLevel level);

// Writes one line; newlines inside `message` become spaces, invalid UTF-8 becomes U+FFFD.
void log_line(LogLevel level, std::string_view message);

template <typename... Args>
void log_at(LogLevel level, fmt::format_string<Args...> format, Args&&... args) {
    if (log_enabled(level)) log_line(level, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void log_error(fmt::format_string<Args...> format, Args&&... args) {
    log_at(LogLevel::error, format, std::forward<Args>(args)...);
}
template <typename... Args>
void log_warn(fmt::format_string<Args...> format, Args&&... args) {
    log_at(LogLevel::warn, format, std::forward<Args>(args)...);
}
template <typename... Args>
void log_info(fmt::format_string<Args...> format, Args&&... args) {
    log_at(LogLevel::info, format, std::forward<Args>(args)...);
}
template <typename... Args>
void log_debug(fmt::format_string<Args...> format, Args&&... args) {
    log_at(LogLevel::debug, format, std::forward<Args>(args)...);
}

// `text` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

// A path from a request as messages and log lines show it: valid UTF-8, and when long only its start and end, so
// that a huge path cannot swell an answer or a log line.
std::string shortened_path(std::string_view path);

// Sends whisper.cpp's and ggml's own log output through log_line. Call once, before any engine call.
void route_engine_logs();

// While alive, collects the error lines the engines log on this thread, so that a failure can say why.
// hold: the lines are written only by release(), so that an inference stopped on purpose (which whisper logs as
// errors) does not fill the stderr the app keeps for real failures.
class EngineErrorCapture {
public:
    enum class Mode { pass_through, hold };

    explicit EngineErrorCapture(Mode mode = Mode::pass_through);
    ~EngineErrorCapture();
    EngineErrorCapture(const EngineErrorCapture&) = delete;
    EngineErrorCapture& operator=(const EngineErrorCapture&) = delete;

    // The last error line, without the engine's "function_name: " prefix; empty when there was none.
    const std::string& last_error() const { return m_last; }
    bool holds() const { return m_mode == Mode::hold; }
    void record(std::string_view line);
    // Writes the held lines at `level` (if enabled) and forgets them.
    void release(LogLevel level);

private:
    EngineErrorCapture* m_outer;
    Mode m_mode;
    std::string m_last;
    std::vector<std::string> m_held;
};

}  // namespace nolt
