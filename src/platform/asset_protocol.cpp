/*
 * Works out the parts of an answer to a request for a local file: the path from the URL, the MIME
 * type from the extension and the bytes to send. The range functions run in sequence, answer_range
 * choosing the bytes and content_range writing that choice as header text. Nothing here touches
 * the disk, so the caller supplies the file's size, and it must pass the same size to both.
 */
#include "platform/asset_protocol.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "base/ascii_text.hpp"

namespace orlavinth::platform {
namespace {

// Returns -1 for anything but a hexadecimal digit, so percent_decode can reject an escape with a
// sign check.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The whole text must be digits: "", "+5" and "12x" give nothing, and so does a value that does
// not fit 64 bits.
std::optional<std::uint64_t> number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

Result<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text: "%4" has size 2, and 0 + 2 >= 2 fails, while "%41"
        // passes and gives 4 * 16 + 1 = 65, "A".
        if (i + 2 >= text.size()) return Error("invalid percent-encoding");
        const int hi = hex_value(text[i + 1]);
        const int lo = hex_value(text[i + 2]);
        if (hi < 0 || lo < 0) return Error("invalid percent-encoding");
        out.push_back(static_cast<char>(hi * 16 + lo));
        // Skips the two digits; the loop's own step passes the percent sign.
        i += 2;
    }
    return out;
}

Result<std::filesystem::path> local_asset_path(std::string_view request_path) {
    if (request_path.starts_with('/')) request_path.remove_prefix(1);
    auto decoded = ORL_TRY(percent_decode(request_path));
    // Pages encode the whole path, so its own leading "/" arrives encoded; a plain path lost it to the URL.
    std::string text = decoded.starts_with('/') ? std::move(decoded) : "/" + decoded;
    // "%00" decodes to a NUL, where a C string ends, so a system call would see a shorter path
    // than this one.
    if (text.find('\0') != std::string::npos) return Error("a path cannot hold a NUL byte");
    // Resolves "." and ".." by text alone, without following symbolic links: "/home/a/../b.wav"
    // becomes "/home/b.wav".
    return std::filesystem::path(text).lexically_normal();
}

std::string mime_for(const std::filesystem::path& path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 24> k_types{{
        {".wav", "audio/wav"},         {".mp3", "audio/mpeg"},       {".m4a", "audio/mp4"},
        {".aac", "audio/aac"},         {".ogg", "audio/ogg"},        {".oga", "audio/ogg"},
        {".opus", "audio/ogg"},        {".flac", "audio/flac"},      {".weba", "audio/webm"},
        {".webm", "video/webm"},       {".mp4", "video/mp4"},        {".m4v", "video/mp4"},
        {".mov", "video/quicktime"},   {".mkv", "video/x-matroska"}, {".png", "image/png"},
        {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},      {".gif", "image/gif"},
        {".svg", "image/svg+xml"},     {".webp", "image/webp"},      {".txt", "text/plain"},
        {".json", "application/json"}, {".pdf", "application/pdf"},  {".md", "text/markdown"},
    }};
    // extension() gives the last suffix with its dot, so "Song.MP3" looks up ".mp3". A file named
    // just ".txt" has no extension and gets the fallback type.
    const std::string ext = ascii_lowercase(path.extension().string());
    for (const auto& [suffix, type] : k_types)
        if (ext == suffix) return std::string(type);
    return "application/octet-stream";
}

RangeAnswer answer_range(std::optional<std::string_view> range_header, std::uint64_t size, std::uint64_t max_bounded) {
    RangeAnswer whole;
    if (!range_header) return whole;
    std::string_view ranges = trim(*range_header);
    if (!ranges.starts_with("bytes=")) return whole;
    ranges.remove_prefix(6);
    if (ranges.find(',') != std::string_view::npos) return whole;
    const std::size_t dash = ranges.find('-');
    if (dash == std::string_view::npos) return whole;
    const std::string_view from = trim(ranges.substr(0, dash));
    const std::string_view to = trim(ranges.substr(dash + 1));

    RangeAnswer answer{RangeAnswer::Kind::partial};
    if (from.empty()) {
        // "-n": the last n bytes.
        const auto suffix = number(to);
        if (!suffix) return whole;
        // Such a range selects no byte, so there would be no first and last position to report.
        if (*suffix == 0 || size == 0) return {RangeAnswer::Kind::unsatisfiable};
        // The clamp keeps the subtraction below from wrapping: "-500" of a 200-byte file gives
        // length 200 and first 0.
        answer.length = std::min(*suffix, size);
        answer.first = size - answer.length;
        answer.to_end = true;
        return answer;
    }
    const auto first = number(from);
    if (!first) return whole;
    // This also catches an empty file, so size - 1 further down cannot wrap.
    if (*first >= size) return {RangeAnswer::Kind::unsatisfiable};
    answer.first = *first;
    if (to.empty()) {
        answer.length = size - *first;
        answer.to_end = true;
        return answer;
    }
    const auto last = number(to);
    if (!last || *last < *first) return whole;
    // For size 1000, "bytes=200-5000" ends at 999 and has length 800, reaching the end. With a
    // max_bounded of 500 the length becomes 500, covering 200 to 699, and to_end is false.
    const std::uint64_t end = std::min(*last, size - 1);
    answer.length = std::min(end - *first + 1, max_bounded);
    answer.to_end = *first + answer.length == size;
    return answer;
}

std::string content_range(const RangeAnswer& answer, std::uint64_t size) {
    if (answer.kind == RangeAnswer::Kind::unsatisfiable) return "bytes */" + std::to_string(size);
    // The last position is inclusive, hence the - 1: first 200 and length 500 of 1000 give "bytes
    // 200-699/1000". The length must be at least 1.
    return "bytes " + std::to_string(answer.first) + "-" + std::to_string(answer.first + answer.length - 1) + "/" +
           std::to_string(size);
}

}  // namespace orlavinth::platform
