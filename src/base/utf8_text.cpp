/*
 * Makes outside bytes presentable as UTF-8 and cuts long text without splitting characters. Valid
 * input is copied unchanged and the rest is repaired by GLib; the shortening cuts on the raw bytes
 * first and repairs each piece afterwards.
 */
#include "base/utf8_text.hpp"

#include <memory>

#include <glib.h>

namespace orlavinth {

std::string lossy_utf8(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    const std::unique_ptr<gchar, decltype(&g_free)> valid(
        g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())), &g_free);
    return valid ? std::string(valid.get()) : std::string();
}

bool is_valid_utf8(std::string_view bytes) {
    // A NUL byte inside the given length counts as invalid here, so lossy_utf8 sends such text
    // through the repair.
    return g_utf8_validate_len(bytes.data(), bytes.size(), nullptr) != 0;
}

namespace {

bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U;
}

}  // namespace

std::string_view utf8_tail(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    std::size_t start = text.size() - max_bytes;
    // A character is at most four bytes: a longer run of continuation bytes is no character to keep whole.
    for (int i = 0; i < 3 && start < text.size() && is_continuation(text[start]); ++i) ++start;
    return text.substr(start);
}

std::string shortened_text(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return lossy_utf8(text);
    // With 10 ASCII bytes and a limit of 5, half is 2: the first 2 and last 3 bytes stay, and the
    // ellipsis adds 3 bytes, giving 8. Repairing invalid bytes can lengthen it further.
    const std::size_t half = max_bytes / 2;
    std::size_t head_end = half;
    for (int i = 0; i < 3 && head_end > 0 && is_continuation(text[head_end]); ++i) --head_end;
    return lossy_utf8(text.substr(0, head_end)) + "\xE2\x80\xA6" + lossy_utf8(utf8_tail(text, max_bytes - half));
}

}  // namespace orlavinth
