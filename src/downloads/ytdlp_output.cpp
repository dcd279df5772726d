/*
 * Turns raw yt-dlp bytes into a progress fraction, a bot-check flag and a cleaned error text. A
 * progress line is decoded lossily and trimmed, then has to pass a cheap prefix test, a JSON parse
 * and a strict float parse; failing one of them yields nothing rather than an error. The two
 * functions that pick lines share lines_of, whose views point into the caller's text, so they copy
 * what they return.
 */
#include "downloads/ytdlp_output.hpp"

#include <charconv>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/text_trim.hpp"
#include "base/utf8_text.hpp"

namespace orlavinth::downloads {
namespace {

std::string without(std::string_view text, char drop) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c != drop) out += c;
    }
    return out;
}

// A decimal number, "inf", "infinity" or "nan" with an optional sign, and nothing else.
std::optional<float> parse_f32(std::string_view text) {
    // std::from_chars accepts a leading '-' but not '+', so one plus is dropped by hand; a second
    // one is refused.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    float value = 0.0F;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A final "\n" opens no extra line, while blank lines inside stay: "a\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

std::optional<double> ytdlp_progress_of_line(std::string_view line) {
    const std::string text = without(lossy_utf8(line), '\r');
    const std::string_view trimmed = trim_ascii_space(text);
    if (trimmed.size() <= 9 || !trimmed.starts_with("{\"progress")) return std::nullopt;
    const nlohmann::json parsed = nlohmann::json::parse(trimmed, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    std::string percent;
    if (parsed.is_object()) {
        const auto member = parsed.find("progress_str");
        if (member != parsed.end() && member->is_string()) percent = member->get<std::string>();
    }
    // From " 42.5%" the trim and the '%' removal leave "42.5", which becomes 0.425. A missing or
    // non-string member leaves `percent` empty, which parse_f32 refuses.
    const std::optional<float> value = parse_f32(without(trim_ascii_space(percent), '%'));
    if (!value) return std::nullopt;
    return static_cast<double>(*value / 100.0F);
}

bool is_bot_check(std::string_view stderr_text) {
    return stderr_text.find("Sign in to confirm") != std::string_view::npos ||
           stderr_text.find("--cookies") != std::string_view::npos;
}

std::string ytdlp_error_details(std::string_view stderr_text) {
    std::string out;
    for (const std::string_view line : lines_of(stderr_text)) {
        // The trim serves only the test; a kept line goes out with its indentation.
        const std::string_view content = trim_ascii_space(line);
        if (content.empty() || content.starts_with("WARNING")) continue;
        if (!out.empty()) out += '\n';
        out += line;
    }
    if (out.empty()) return std::string(trim_ascii_space(stderr_text));
    return out;
}

std::string first_line(std::string_view text) {
    const std::vector<std::string_view> lines = lines_of(text);
    return lines.empty() ? std::string() : std::string(lines.front());
}

}  // namespace orlavinth::downloads
