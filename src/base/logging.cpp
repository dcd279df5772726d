/*
 * Turns log events into a console line and a JSON line and writes them to two descriptors.
 * setup_logging builds a logger completely and then installs it with one atomic exchange. An event
 * takes a reference to that logger, asks the filter of each output, formats what is wanted and
 * hands it over under that output's mutex. Open spans sit in a list per thread, which the
 * formatting reads without a lock. Messages and field values have their deep links cut before
 * either line is built.
 */
#include "base/logging.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

#include <fmt/core.h>

#include "base/ascii_text.hpp"
#include "base/text_trim.hpp"
#include "base/utf8_text.hpp"

namespace orlavinth::logging {

namespace fs = std::filesystem;
using ordered_json = nlohmann::ordered_json;

namespace {

constexpr std::string_view k_target = "orlavinth::logging";
// Without the variable, the file takes DEBUG and above from "orlavinth" and the targets below it;
// other targets match no directive and get through at ERROR alone.
constexpr std::string_view k_default_file_directives = "orlavinth=DEBUG";

// ---- Small helpers ----

std::string os_error_text(int code) {
    return fmt::format("{} (os error {})", std::strerror(code), code);
}

// A level as EnvFilter reads it; `min_level` nullopt stands for "off". False when the text is no level.
bool parse_level(std::string_view text, std::optional<Level>& min_level) {
    static constexpr std::pair<std::string_view, Level> names[] = {
        {"trace", Level::trace}, {"debug", Level::debug}, {"info", Level::info},
        {"warn", Level::warn},   {"error", Level::error},
    };
    // Index 0 belongs to the digit 1, so "3" reads entry 2, which is info; "0" is handled as "off"
    // before this table is used.
    static constexpr Level by_number[] = {Level::error, Level::warn, Level::info, Level::debug, Level::trace};
    for (const auto& [name, level] : names) {
        if (iequals(text, name)) {
            min_level = level;
            return true;
        }
    }
    if (iequals(text, "off") || text == "0") {
        min_level.reset();
        return true;
    }
    // Exactly one digit counts: "10" or "6" is no level, and the caller then tries the text as a
    // target or skips the directive.
    if (text.size() == 1 && text[0] >= '1' && text[0] <= '5') {
        min_level = by_number[text[0] - '1'];
        return true;
    }
    return false;
}

// A target as EnvFilter accepts it: word characters, ':' and '-'.
bool valid_target(std::string_view target) {
    if (target.empty()) return false;
    return std::all_of(target.begin(), target.end(), [](char c) {
        // Bytes from 0x80 up let letters outside ASCII through unexamined; the cast is needed
        // because char may be signed. Brackets, braces and blanks fail here, which is how span and
        // field filters get skipped.
        return is_ascii_alnum(c) || c == '_' || c == ':' || c == '-' || (static_cast<unsigned char>(c) >= 0x80);
    });
}

// The directive "orlavinth" matches "orlavinth" and "orlavinth::cmd" but not "orlavinthx", because
// what follows the prefix must be "::". A target shorter than the directive already fails the
// prefix comparison.
bool target_matches(std::string_view target, std::string_view directive_target) {
    if (directive_target.empty()) return true;
    if (target.substr(0, directive_target.size()) != directive_target) return false;
    return target.size() == directive_target.size() || target.substr(directive_target.size(), 2) == "::";
}

std::string_view level_name(Level level) {
    switch (level) {
        case Level::trace:
            return "TRACE";
        case Level::debug:
            return "DEBUG";
        case Level::info:
            return "INFO";
        case Level::warn:
            return "WARN";
        case Level::error:
            return "ERROR";
    }
    // Reached only by a value outside the enumeration; the switch has no default, so the compiler
    // can warn about a new level.
    return "ERROR";
}

std::string_view level_color(Level level) {
    switch (level) {
        case Level::trace:
            return "\x1b[35m";
        case Level::debug:
            return "\x1b[34m";
        case Level::info:
            return "\x1b[32m";
        case Level::warn:
            return "\x1b[33m";
        case Level::error:
            return "\x1b[31m";
    }
    return "";
}

// RFC 3339 in UTC with six fraction digits: 2026-01-31T08:15:02.123456Z.
std::string utc_timestamp(std::chrono::system_clock::time_point tp) {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(tp.time_since_epoch()).count();
    auto seconds = micros / 1'000'000;
    auto fraction = micros % 1'000'000;
    // Division truncates towards zero, so a time before 1970 leaves a negative fraction. One
    // microsecond before the epoch gives 0 seconds and -1, which becomes -1 seconds and 999999.
    if (fraction < 0) {
        fraction += 1'000'000;
        seconds -= 1;
    }
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // gmtime_r fills our own tm, so threads logging at once do not share a buffer.
    gmtime_r(&t, &tm);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                       tm.tm_hour, tm.tm_min, tm.tm_sec, fraction);
}

std::string dump(const ordered_json& value) {
    // Indent -1 keeps the value on one line. Invalid UTF-8 is replaced by U+FFFD; the library's
    // default handler would throw, and the whole event would be lost.
    return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

// Descends through arrays and objects and changes string values in place; object keys stay as they
// are.
void redact_strings(ordered_json& value) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        // `text` refers into `value`, so the new string has to be complete before the assignment
        // replaces the old one.
        if (text.find("://") != std::string::npos) value = redact_deep_links(text);
    } else if (value.is_structured()) {
        for (auto& item : value) redact_strings(item);
    }
}

// Writes all of data; retries on EINTR and short writes. Failures are dropped: logging never fails its caller.
void write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
}

// ---- Spans (per thread) ----

struct SpanRecord {
    // The destructor of a Span finds its record by this number, not by its place in the list.
    unsigned long long id;
    std::string name;
    ordered_json fields;  // an object
};

// Outermost span first, so back() is the innermost one.
thread_local std::vector<SpanRecord> t_spans;
std::atomic<unsigned long long> g_next_span_id{1};

// ---- The installed logger ----

struct Output {
    // Filter and descriptor are set before the logger is installed and then only read, so the
    // mutex need not cover them.
    Filter filter;
    int fd = -1;
    std::mutex mutex;  // one event at a time, so lines of different threads never mix

    void write(std::string_view line) {
        const std::lock_guard lock(mutex);
        write_all(fd, line);
    }
};

// Shared by all logging threads once installed. An event holds a reference while it works, so the
// file stays open until the last such event is done.
struct Logger {
    Clock clock;
    fs::path file_path;
    bool colors = false;
    Output console;
    Output file;

    ~Logger() {
        // Only the file belongs to the logger; the console descriptor is the caller's. This also
        // closes the file when setup_logging opened it but could not install the logger.
        if (file.fd >= 0) ::close(file.fd);
    }
};

std::atomic<std::shared_ptr<Logger>> g_logger;

// "a=1 b=\"x\"", field names in italics and '=' dimmed with colours.
std::string console_fields(const ordered_json& fields, bool colors) {
    std::string out;
    // Values are written as JSON, so strings are quoted and a line break inside one appears as \n
    // instead of splitting the line.
    for (const auto& [name, value] : fields.items()) {
        if (!out.empty()) out += ' ';
        if (colors)
            out += fmt::format("\x1b[3m{}\x1b[0m\x1b[2m=\x1b[0m{}", name, dump(value));
        else
            out += fmt::format("{}={}", name, dump(value));
    }
    return out;
}

// The fmt layer's full format: "TIME LEVEL span{a=1}:inner: target: message a=1 b=2".
std::string console_line(const std::string& timestamp, Level level, std::string_view target, const std::string& message,
                         const ordered_json& fields, bool colors) {
    std::string out;
    // Padding to five characters gives " INFO" and "ERROR" the same width, so what follows lines
    // up.
    const std::string level_text = fmt::format("{:>5}", level_name(level));
    if (colors)
        out += fmt::format("\x1b[2m{}\x1b[0m {}{}\x1b[0m ", timestamp, level_color(level), level_text);
    else
        out += fmt::format("{} {} ", timestamp, level_text);
    for (const SpanRecord& span : t_spans) {
        out += colors ? fmt::format("\x1b[1m{}\x1b[0m", span.name) : span.name;
        if (!span.fields.empty()) {
            const std::string inner = console_fields(span.fields, colors);
            // Doubled braces are fmt's escape for one literal brace.
            out += colors ? fmt::format("\x1b[1m{{\x1b[0m{}\x1b[1m}}\x1b[0m", inner) : "{" + inner + "}";
        }
        out += colors ? "\x1b[2m:\x1b[0m" : ":";
    }
    if (!t_spans.empty()) out += ' ';
    out += colors ? fmt::format("\x1b[2m{}:\x1b[0m ", target) : fmt::format("{}: ", target);
    std::string rest = message;
    const std::string others = console_fields(fields, colors);
    // The blank goes in only between two parts that both exist, so an event with fields and no
    // message has no stray one.
    if (!rest.empty() && !others.empty()) rest += ' ';
    rest += others;
    out += rest;
    out += '\n';
    return out;
}

ordered_json span_json(const SpanRecord& span) {
    ordered_json out = span.fields;
    // Set after the fields are copied, so a field called "name" gives way to the span's own name.
    out["name"] = span.name;
    return out;
}

std::string file_line(const std::string& timestamp, Level level, std::string_view target, const std::string& message,
                      const ordered_json& fields) {
    // ordered_json keeps the order of insertion, so each line begins with its time stamp and
    // level.
    ordered_json line = ordered_json::object();
    line["timestamp"] = timestamp;
    line["level"] = level_name(level);
    ordered_json all = ordered_json::object();
    if (!message.empty()) all["message"] = message;
    // A field called "message" replaces the text stored just above.
    for (const auto& [name, value] : fields.items()) all[name] = value;
    line["fields"] = std::move(all);
    line["target"] = target;
    if (!t_spans.empty()) {
        // "span" is the innermost span alone, while "spans" lists the whole chain from the outside
        // in and ends with that same span.
        line["span"] = span_json(t_spans.back());
        ordered_json spans = ordered_json::array();
        for (const SpanRecord& span : t_spans) spans.push_back(span_json(span));
        line["spans"] = std::move(spans);
    }
    return dump(line) + "\n";
}

ordered_json fields_object(Fields fields) {
    ordered_json out = ordered_json::object();
    for (const Field& field : fields) {
        // The elements of an initializer list are const, so redaction works on a copy. If a name
        // occurs twice, the later value takes the place of the earlier.
        ordered_json value = field.value;
        redact_strings(value);
        out[field.name] = std::move(value);
    }
    return out;
}

}  // namespace

// ---- Filter ----

Filter Filter::parse(std::string_view directives) {
    Filter filter;
    size_t start = 0;
    // The comparison includes the end: the last piece sets start to size() + 1, and that ends the
    // loop. An empty text makes one pass with an empty piece, which is skipped.
    while (start <= directives.size()) {
        size_t comma = directives.find(',', start);
        if (comma == std::string_view::npos) comma = directives.size();
        const std::string_view text = trim_ascii_space(directives.substr(start, comma - start));
        start = comma + 1;
        if (text.empty()) continue;

        Directive directive;
        const size_t eq = text.find('=');
        if (eq == std::string_view::npos) {
            // The level is tried first, so "info" alone sets a level for all targets and cannot
            // name a target called "info".
            if (parse_level(text, directive.min_level)) {
                // a level for every target
            } else if (valid_target(text)) {
                directive.target = std::string(text);
                directive.min_level = Level::trace;
            } else {
                continue;
            }
        } else {
            const std::string_view target = text.substr(0, eq);
            // Only the first '=' separates. In "a=b=debug" the level text is "b=debug", which is
            // no level, so the directive is dropped.
            if (!valid_target(target) || !parse_level(text.substr(eq + 1), directive.min_level)) continue;
            directive.target = std::string(target);
        }
        filter.m_directives.push_back(std::move(directive));
    }
    // Most specific first; of two equal targets the later one first, so it wins.
    std::reverse(filter.m_directives.begin(), filter.m_directives.end());
    // The sort must be stable to keep the reversed order among equal lengths:
    // "a=info,b=warn,a=debug" becomes a=debug, b=warn, a=info. Directives without a target are
    // shortest and come last, as the fallback.
    std::stable_sort(filter.m_directives.begin(), filter.m_directives.end(),
                     [](const Directive& a, const Directive& b) { return a.target.size() > b.target.size(); });
    return filter;
}

// The first matching directive decides, even when it refuses. With "warn,orlavinth::cmd=off" an
// ERROR from orlavinth::cmd is refused, though "warn" alone would pass it. The comparison relies
// on Level being declared from trace up to error.
bool Filter::enabled(Level level, std::string_view target) const {
    for (const Directive& directive : m_directives) {
        if (!target_matches(target, directive.target)) continue;
        return directive.min_level.has_value() && level >= *directive.min_level;
    }
    return level >= Level::error;
}

FilterTexts filter_texts(const std::optional<std::string>& variable) {
    // The file's default applies only when there is no value at all; a value that is present, even
    // an empty one, governs both outputs.
    if (!variable) return {"", std::string(k_default_file_directives)};
    return {*variable, *variable};
}

// ---- Events ----

bool enabled(Level level, std::string_view target) {
    const std::shared_ptr<Logger> logger = g_logger.load();
    return logger && (logger->console.filter.enabled(level, target) || logger->file.filter.enabled(level, target));
}

void event(Level level, std::string_view target, std::string_view message, Fields fields) {
    // This reference keeps the logger alive to the end of the call, even if it is uninstalled
    // meanwhile.
    const std::shared_ptr<Logger> logger = g_logger.load();
    if (!logger) return;
    const bool to_console = logger->console.filter.enabled(level, target);
    const bool to_file = logger->file.filter.enabled(level, target);
    if (!to_console && !to_file) return;
    try {
        // Read once, so the console line and the file line of an event carry the same time.
        const std::string timestamp = utc_timestamp(logger->clock());
        // The scheme contains "://", so a message without it cannot hold a deep link and is simply
        // copied.
        const std::string text =
            message.find("://") == std::string_view::npos ? std::string(message) : redact_deep_links(message);
        const ordered_json values = fields_object(fields);
        if (to_console) logger->console.write(console_line(timestamp, level, target, text, values, logger->colors));
        if (to_file) logger->file.write(file_line(timestamp, level, target, text, values));
    } catch (const std::exception&) {
        // An event that cannot be formatted (out of memory, a broken clock) is dropped: logging never throws.
    }
}

Span::Span(std::string name, Fields fields) : m_id(g_next_span_id.fetch_add(1)) {
    // The fields are copied and redacted now, because the initializer list does not outlive the
    // constructor call.
    t_spans.push_back(SpanRecord{m_id, std::move(name), fields_object(fields)});
}

Span::~Span() {
    // Searching from the back finds the innermost span at once; matching by id lets spans end out
    // of order without removing each other's records.
    const auto it = std::find_if(t_spans.rbegin(), t_spans.rend(), [&](const SpanRecord& s) { return s.id == m_id; });
    // base() of a reverse iterator points one past its element, so the iterator is advanced once
    // to erase the right record.
    if (it != t_spans.rend()) t_spans.erase(std::next(it).base());
}

// ---- Errors ----

std::string debug_form(const Error& error) {
    // Indents every line of a cause, so one with several lines still stands under "Caused by:" as
    // a block.
    const auto indented = [](std::string_view text) {
        std::string out = "    ";
        for (char c : text) {
            out += c;
            if (c == '\n') out += "    ";
        }
        return out;
    };
    std::string out = error.message();
    // Without a cause the error itself is the innermost, and its own place is reported.
    const Error* innermost = &error;
    if (error.cause() != nullptr) {
        out += "\n\nCaused by:";
        for (const Error* cause = error.cause(); cause != nullptr; cause = cause->cause()) {
            out += '\n';
            out += indented(cause->message());
            innermost = cause;
        }
    }
    const std::source_location& where = innermost->where();
    out += fmt::format("\n\nLocation:\n    {}:{}:{}", where.file_name(), where.line(), where.column());
    return out;
}

void log_error(const Error& error) {
    // Asked first so that the chain of causes is not formatted for nothing.
    if (!enabled(Level::error, "orlavinth::error")) return;
    event(Level::error, "orlavinth::error", "Error: " + debug_form(error));
}

// ---- Setup ----

Options options_from_environment() {
    Options options;
    const char* filter = std::getenv(k_filter_variable.data());
    if (filter != nullptr && is_valid_utf8(filter)) options.filter_variable = std::string(filter);
    const char* no_color = std::getenv("NO_COLOR");
    options.console_colors = no_color == nullptr || *no_color == '\0';
    return options;
}

fs::path log_file_path(const fs::path& logs_folder, std::chrono::system_clock::time_point now) {
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    // The name uses the local day while the lines inside carry UTC, so close to midnight the two
    // dates can differ.
    localtime_r(&t, &tm);
    return logs_folder /
           fmt::format("{}_{:04}-{:02}-{:02}{}", "log", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, ".txt");
}

Result<void> setup_logging(const fs::path& log_file, Options options) {
    const FilterTexts texts = filter_texts(options.filter_variable);
    auto logger = std::make_shared<Logger>();
    logger->clock = std::move(options.clock);
    logger->colors = options.console_colors;
    logger->console.filter = Filter::parse(texts.console);
    logger->console.fd = options.console_fd;

    // O_APPEND puts each write at the end of the file, O_CLOEXEC keeps the descriptor out of
    // programs started later, and 0600 applies when the file is created.
    const int fd = ::open(log_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Saved at once, as the calls that build the message may change errno.
        const int code = errno;
        return Error(os_error_text(code)).context(fmt::format("failed to open file at {}", log_file.string()));
    }
    logger->file.fd = fd;
    logger->file_path = log_file;
    logger->file.filter = Filter::parse(texts.file);

    std::shared_ptr<Logger> none;
    // Installs only if nothing is installed yet, so of two racing calls one wins. The loser's
    // logger is destroyed on return, which closes its file.
    if (!g_logger.compare_exchange_strong(none, logger))
        return Error("a global default trace dispatcher has already been set");

    // These go through the filters just installed, so they show up only where DEBUG is let through
    // for this target.
    debug(k_target, fmt::format("LEVEL {}", texts.file));
    debug(k_target, fmt::format("Setup logging to file at {}", log_file.string()));
    return {};
}

std::optional<fs::path> open_log_file() {
    const std::shared_ptr<Logger> logger = g_logger.load();
    if (!logger) return std::nullopt;
    return logger->file_path;
}

int log_file_descriptor() {
    const std::shared_ptr<Logger> logger = g_logger.load();
    // The logger keeps ownership, so callers must not close this descriptor.
    return logger ? logger->file.fd : -1;
}

void reset_logging_for_tests() {
    // Dropping the last reference runs the logger's destructor, which closes the file.
    g_logger.store(nullptr);
}

// ---- Redaction ----

std::string redact_deep_links(std::string_view text) {
    static constexpr std::string_view scheme = "orlavinth://";
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        size_t found = std::string_view::npos;
        // Written as a sum because text.size() - scheme.size() would wrap around for a text
        // shorter than the scheme. The scheme is matched in any case.
        for (size_t i = pos; i + scheme.size() <= text.size(); ++i) {
            if (iequals(text.substr(i, scheme.size()), scheme)) {
                found = i;
                break;
            }
        }
        if (found == std::string_view::npos) break;
        // The link runs to the first white space, quote or angle bracket.
        size_t end = found + scheme.size();
        while (end < text.size() && !is_ascii_whitespace(text[end]) &&
               std::string_view("\"'<>`").find(text[end]) == std::string_view::npos)
            ++end;
        const std::string_view link = text.substr(found, end - found);
        // Whichever mark comes first counts, so "?a#b" is cut at "?" and the fragment goes with
        // the query.
        const size_t secret = link.find_first_of("?#");
        out += text.substr(pos, found - pos);
        if (secret == std::string_view::npos) {
            out += link;
        } else {
            out += link.substr(0, secret + 1);
            out += "[redacted]";
        }
        pos = end;
    }
    out += text.substr(pos);
    return out;
}

}  // namespace orlavinth::logging
