/*
 * Writes leveled lines to stderr and feeds the engines' log output into the same path. Engine
 * fragments are joined into lines per thread; error lines first go to the innermost
 * EngineErrorCapture of that thread, which may hold them back. What remains passes the level check
 * and reaches log_line, which cleans the text and writes it under one mutex. The level is shared
 * by all threads, while the pending line and the current capture are thread-local.
 */
#include "log.hpp"

#include "base/utf8_text.hpp"

#include <unistd.h>
#include <whisper.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

namespace nolt {
namespace {

std::atomic<LogLevel> g_level{LogLevel::warn};
std::mutex g_write_mutex;
// Innermost live capture on this thread, or null; outer ones are reached through m_outer.
thread_local EngineErrorCapture* t_capture = nullptr;

char level_letter(LogLevel level) {
    switch (level) {
        case LogLevel::error:
            return 'E';
        case LogLevel::warn:
            return 'W';
        case LogLevel::info:
            return 'I';
        case LogLevel::debug:
            return 'D';
    }
    return 'I';
}

// Length of the valid UTF-8 sequence starting at `at`, or 0 when it is not one.
std::size_t utf8_sequence_length(std::string_view s, std::size_t at) {
    // char may be signed, which would make bytes from 0x80 up negative and break the range tests
    // below.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t b0 = byte(at);
    if (b0 < 0x80) return 1;
    std::size_t len = 0;
    // Bounds for the second byte only; later bytes just need the form 10xxxxxx. The narrowed
    // bounds refuse overlong forms (E0 80, F0 80) and code points above U+10FFFF (F4 90).
    std::uint8_t lo = 0x80;
    std::uint8_t hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (at + len > s.size()) return 0;
    if (byte(at + 1) < lo || byte(at + 1) > hi) return 0;
    for (std::size_t i = 2; i < len; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    }
    return len;
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // write may take only part of the bytes, so the loop goes on with the rest.
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // nowhere left to report it
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::optional<LogLevel> from_engine_level(ggml_log_level level) {
    switch (level) {
        case GGML_LOG_LEVEL_ERROR:
            return LogLevel::error;
        case GGML_LOG_LEVEL_WARN:
            return LogLevel::warn;
        case GGML_LOG_LEVEL_INFO:
        case GGML_LOG_LEVEL_NONE:
            return LogLevel::info;
        case GGML_LOG_LEVEL_DEBUG:
            return LogLevel::debug;
        // No level of its own: the caller then keeps the level the line already has.
        case GGML_LOG_LEVEL_CONT:
            return std::nullopt;
    }
    return LogLevel::info;
}

// The engines log in fragments (a line may arrive in several calls, continued with GGML_LOG_LEVEL_CONT); lines are
// assembled per thread so that two threads' fragments never mix.
struct PendingEngineLine {
    std::string text;
    LogLevel level = LogLevel::info;
};
thread_local PendingEngineLine t_engine_line;

void on_engine_log(ggml_log_level level, const char* text, void* /*user_data*/) {
    if (text == nullptr) return;
    PendingEngineLine& pending = t_engine_line;
    // Only the fragment that starts a line sets its level: WARN "a" followed by CONT "b\n" gives
    // one warn line "ab".
    if (const auto mapped = from_engine_level(level); mapped && pending.text.empty()) pending.level = *mapped;
    pending.text += text;
    std::size_t newline = 0;
    // One call can end several lines; text after the last newline stays pending for the next call.
    while ((newline = pending.text.find('\n')) != std::string::npos) {
        const std::string line = pending.text.substr(0, newline);
        pending.text.erase(0, newline + 1);
        if (line.find_first_not_of(" \t\r.") == std::string::npos) continue;  // progress dots, blank lines
        if (pending.level == LogLevel::error && t_capture != nullptr) {
            t_capture->record(line);
            // A held line is written by release() or not at all.
            if (t_capture->holds()) continue;
        }
        if (log_enabled(pending.level)) log_line(pending.level, line);
    }
}

}  // namespace

std::optional<LogLevel> parse_log_level(std::string_view name) {
    if (name == "error") return LogLevel::error;
    if (name == "warn") return LogLevel::warn;
    if (name == "info") return LogLevel::info;
    if (name == "debug") return LogLevel::debug;
    return std::nullopt;
}

void set_log_level(LogLevel level) {
    g_level.store(level);
}

bool log_enabled(LogLevel level) {
    // Enumerators run from error (0) to debug (3), so at level warn (1) error and warn pass, info
    // and debug do not.
    return static_cast<int>(level) <= static_cast<int>(g_level.load());
}

std::string shortened_path(std::string_view path) {
    constexpr std::size_t max_shown = 512;
    return orlavinth::shortened_text(path, max_shown);
}

// Steps one byte past each bad position, so decoding resumes at the next valid character: E2 82 41
// becomes two U+FFFD and "A".
std::string valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t len = utf8_sequence_length(text, at);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++at;
        } else {
            out.append(text.substr(at, len));
            at += len;
        }
    }
    return out;
}

// Does not check the level; callers do that with log_enabled.
void log_line(LogLevel level, std::string_view message) {
    std::string line;
    line.reserve(message.size() + 3);
    line += level_letter(level);
    line += ' ';
    line += valid_utf8(message);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    line += '\n';
    // The line is built before locking; the lock covers all partial writes, so lines from two
    // threads do not mix.
    const std::lock_guard lock(g_write_mutex);
    write_all(STDERR_FILENO, line);
}

void route_engine_logs() {
    // whisper_log_set also installs the callback for ggml.
    whisper_log_set(on_engine_log, nullptr);
}

// Captures nest as a stack through m_outer, so they must be destroyed on the thread that made
// them, in reverse order.
EngineErrorCapture::EngineErrorCapture(Mode mode) : m_outer(t_capture), m_mode(mode) {
    t_capture = this;
}

EngineErrorCapture::~EngineErrorCapture() {
    t_capture = m_outer;
}

void EngineErrorCapture::record(std::string_view line) {
    // "whisper_model_load: bad magic" -> "bad magic"
    const std::size_t colon = line.find(": ");
    const bool has_prefix =
        colon != std::string_view::npos && line.substr(0, colon).find(' ') == std::string_view::npos;
    // A space before the colon means no function name: "failed to open: x" is kept whole.
    m_last = std::string(has_prefix ? line.substr(colon + 2) : line);
    constexpr std::size_t max_held = 32;
    // Held lines keep their prefix. After 32 of them later ones are dropped, though m_last still
    // follows the newest.
    if (m_mode == Mode::hold && m_held.size() < max_held) m_held.emplace_back(line);
}

void EngineErrorCapture::release(LogLevel level) {
    if (log_enabled(level)) {
        for (const std::string& line : m_held) log_line(level, line);
    }
    // Also cleared when the level is disabled, so a later release cannot write old lines.
    m_held.clear();
}

}  // namespace nolt
