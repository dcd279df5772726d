// Structured logging: events with a level, a target (the module path, "orlavinth::cmd::live"), a message
// and named fields, written to the console and to the daily JSON-lines log file. Any thread.
// Before setup_logging has run, events are discarded.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace orlavinth::logging {

enum class Level { trace, debug, info, warn, error };

struct Field {
    std::string name;
    nlohmann::ordered_json value;
};
using Fields = std::initializer_list<Field>;

// Whether an event of this level and target reaches any output; lets callers skip costly formatting.
bool enabled(Level level, std::string_view target);

void event(Level level, std::string_view target, std::string_view message, Fields fields = {});

inline void trace(std::string_view target, std::string_view message, Fields fields = {}) {
    event(Level::trace, target, message, fields);
}
inline void debug(std::string_view target, std::string_view message, Fields fields = {}) {
    event(Level::debug, target, message, fields);
}
inline void info(std::string_view target, std::string_view message, Fields fields = {}) {
    event(Level::info, target, message, fields);
}
inline void warn(std::string_view target, std::string_view message, Fields fields = {}) {
    event(Level::warn, target, message, fields);
}
inline void error(std::string_view target, std::string_view message, Fields fields = {}) {
    event(Level::error, target, message, fields);
}

// A named span: events logged on this thread while it lives carry it under "span" / "spans".
class Span {
public:
    Span(std::string name, Fields fields = {});
    ~Span();
    Span(const Span&) = delete;
    Span& operator=(const Span&) = delete;

private:
    unsigned long long m_id;
};

// ---- Errors ----

// "message", then "\n\nCaused by:\n    cause" per cause, then "\n\nLocation:\n    file:line:column" (where the
// innermost error was created).
std::string debug_form(const Error& error);

// ERROR under the target "orlavinth::error": "Error: " followed by the error's debug form.
void log_error(const Error& error);
inline void log_error(const std::optional<Error>& error) {
    if (error) log_error(*error);
}
template <typename T>
void log_error(const Result<T>& result) {
    if (!result.ok()) log_error(result.error());
}

// ---- Filters ----

// The directive syntax of tracing_subscriber's EnvFilter, as far as the application uses it: comma-separated
// directives, each a level alone ("warn"), a target alone (every level of that target) or "target=level";
// levels are trace, debug, info, warn, error, off or 0-5, in any case. Directives that do not parse (span and
// field filters among them) are skipped. An event's target matches a directive's target when it is equal to
// it or begins with it followed by "::"; the longest matching target wins, the later of two equal ones wins,
// a level alone matches every target, and ERROR applies when nothing matches.
class Filter {
public:
    static Filter parse(std::string_view directives);
    bool enabled(Level level, std::string_view target) const;

private:
    struct Directive {
        std::string target;              // empty: every target
        std::optional<Level> min_level;  // nullopt: off
    };
    std::vector<Directive> m_directives;  // longest target first, the later of equal targets first
};

// The directive texts of the two outputs, from the log-filter variable's value (nullopt when the variable is
// unset or not valid UTF-8): the console uses the value or "", the file uses the value or "orlavinth=DEBUG".
struct FilterTexts {
    std::string console;
    std::string file;
};
FilterTexts filter_texts(const std::optional<std::string>& variable);

// ---- Setup ----

inline constexpr std::string_view k_filter_variable = "ORLAVINTH_LOG";

using Clock = std::function<std::chrono::system_clock::time_point()>;

struct Options {
    // The log-filter variable's value; nullopt when unset or not valid UTF-8.
    std::optional<std::string> filter_variable;
    // ANSI colours on the console.
    bool console_colors = true;
    // Where console lines go; not closed by logging.
    int console_fd = 1;
    // The time stamp of each event.
    Clock clock = [] { return std::chrono::system_clock::now(); };
};

// ORLAVINTH_LOG (when set and valid UTF-8) and NO_COLOR (colours unless non-empty) from the environment.
Options options_from_environment();

// The daily log file of the day of `now` (local date) in the logs folder: "log_%Y-%m-%d.txt".
std::filesystem::path log_file_path(const std::filesystem::path& logs_folder,
                                    std::chrono::system_clock::time_point now);

// Opens (appending, creating) the log file and installs both outputs as the process-wide logging, then logs
// DEBUG "LEVEL {file directives}" and "Setup logging to file at {path}". Fails with "failed to open file at
// {path}" (the OS error as cause) or when logging is already installed.
Result<void> setup_logging(const std::filesystem::path& log_file, Options options);

// The file setup_logging opened, which stays the one written to for the life of the process (also past
// midnight); nullopt before setup_logging.
std::optional<std::filesystem::path> open_log_file();

// The descriptor of the open log file, -1 before setup_logging: for the crash handler, which may only write(2).
int log_file_descriptor();

// Tests only: uninstalls the process-wide logging and closes its file, so setup_logging may run again.
// No other thread may be logging meanwhile.
void reset_logging_for_tests();

// ---- Redaction ----

// The text with the query and fragment of every orlavinth:// link replaced by "?[redacted]" (or
// "#[redacted]"): deep links carry sign-in codes. Applied to every message and string field before output.
std::string redact_deep_links(std::string_view text);

}  // namespace orlavinth::logging
