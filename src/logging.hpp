// Structured logging: events with a level, a target (the module path, "orlavinth::cmd::live"), a message
// and named fields, written to the console and to the daily JSON-lines log file. Any thread.
// Before setup_logging has run, events are discarded.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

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
};

}  // namespace orlavinth::logging
