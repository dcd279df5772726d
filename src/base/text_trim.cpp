#include "base/text_trim.hpp"

namespace orlavinth {

namespace {

// The White_Space property: ASCII tab to carriage return and space, NEL, NBSP, OGHAM SPACE MARK, EN QUAD to HAIR
// SPACE, LINE and PARAGRAPH SEPARATOR, NARROW NBSP, MEDIUM MATHEMATICAL SPACE and IDEOGRAPHIC SPACE.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

unsigned char byte_at(std::string_view text, std::size_t i) {
    return static_cast<unsigned char>(text[i]);
}

// Length of the white space character starting at `i`, 0 when none starts there.
std::size_t space_at(std::string_view text, std::size_t i) {
    const unsigned char b0 = byte_at(text, i);
    if (b0 < 0x80) return is_white_space(b0) ? 1 : 0;
    std::size_t len = 0;
    char32_t c = 0;
    if ((b0 & 0xE0U) == 0xC0U) {
        len = 2;
        c = b0 & 0x1FU;
    } else if ((b0 & 0xF0U) == 0xE0U) {
        len = 3;
        c = b0 & 0x0FU;
    } else {
        return 0;  // four-byte characters hold no white space
    }
    if (i + len > text.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((byte_at(text, i + k) & 0xC0U) != 0x80U) return 0;
        c = (c << 6U) | (byte_at(text, i + k) & 0x3FU);
    }
    return is_white_space(c) ? len : 0;
}

// Length of the white space character ending just before `end`, 0 when none ends there.
std::size_t space_before(std::string_view text, std::size_t end) {
    for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
        const std::size_t start = end - len;
        if ((byte_at(text, start) & 0xC0U) == 0x80U) continue;  // a continuation byte: the character began earlier
        return space_at(text, start) == len ? len : 0;
    }
    return 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t len = space_at(text, begin);
        if (len == 0) break;
        begin += len;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t len = space_before(text, end);
        if (len == 0) break;
        end -= len;
    }
    return text.substr(begin, end - begin);
}

std::string_view trim_ascii_space(std::string_view text) {
    const auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace orlavinth
