/*
 * Tidies recogniser text: takes out angle-bracket tags and uneven white space, recases text that
 * is nearly all capitals, and trims the ends. The three public functions do not call each other,
 * but they share the helpers that decode UTF-8 and classify characters. The decoder moves on by at
 * least one byte even on broken input, so a walk always ends. Whether to recase is decided on
 * ASCII letters alone, while the recasing itself also maps letters of other scripts.
 */
#include "engines/text_cleanup.hpp"

#include <glib.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>

namespace orlavinth::engines {
namespace {

constexpr std::size_t k_max_tag_chars = 16;
// Neither white space nor a letter, so a broken byte counts as part of a word; the walks copy the
// source bytes, not this value.
constexpr char32_t k_replacement = 0xFFFD;

struct CodePoint {
    char32_t value;
    std::size_t length;  // bytes
};

// An invalid byte counts as one character of its own.
CodePoint decode_at(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {lead, 1};
    const std::size_t remaining = text.size() - at;
    // GLib answers -1 for an invalid sequence and -2 for one cut off by the end of the text; both
    // become a one-byte step.
    const gunichar c = g_utf8_get_char_validated(text.data() + at, static_cast<gssize>(remaining));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return {k_replacement, 1};
    // The lead byte gives the length: "ß" is C3 9F, so C3 yields 2 and the value is DF.
    const auto length = static_cast<std::size_t>(g_utf8_skip[lead]);
    return {static_cast<char32_t>(c), length <= remaining ? length : 1};
}

// The White_Space property: the ASCII controls and space, NEL, the no-break and other Unicode spaces.
constexpr char32_t k_whitespace[] = {0x09, 0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                     0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

bool is_unicode_whitespace(char32_t c) {
    // U+2000 to U+200A are tested as a range and so are not in the table. The zero-width space
    // U+200B is in neither and counts as text.
    return (c >= 0x2000 && c <= 0x200A) ||
           std::find(std::begin(k_whitespace), std::end(k_whitespace), c) != std::end(k_whitespace);
}

bool is_tag_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '_' ||
           c == '|';
}

bool is_ascii_upper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool is_ascii_lower(char c) {
    return c >= 'a' && c <= 'z';
}

// Letters, letter numbers (Roman numerals) and whatever else has a case: what case mapping can change.
bool is_alphabetic(char32_t c) {
    const auto u = static_cast<gunichar>(c);
    return g_unichar_isalpha(u) != 0 || g_unichar_type(u) == G_UNICODE_LETTER_NUMBER || g_unichar_toupper(u) != u ||
           g_unichar_tolower(u) != u;
}

enum class Case { upper, lower };

// The full mapping (one character may become several, "ß" -> "SS").
void append_case_mapped(std::string& out, std::string_view character, Case to) {
    using GText = std::unique_ptr<gchar, decltype(&g_free)>;
    // The view points into a longer text with no terminator after the character, so GLib must be
    // given the length.
    const auto length = static_cast<gssize>(character.size());
    const GText mapped(
        to == Case::upper ? g_utf8_strup(character.data(), length) : g_utf8_strdown(character.data(), length), &g_free);
    out += mapped ? std::string_view(mapped.get()) : character;
}

// Small letters throughout, except the first letter after the start or a sentence end: "HELLO. HOW
// ARE YOU" becomes "Hello. How are you". Spaces, digits and commas leave the flag as it is, so "3
// DOGS" becomes "3 Dogs".
std::string case_walk(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool capitalise_next = true;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (is_ascii_upper(c) || is_ascii_lower(c)) {
            const char lower = is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c;
            out += capitalise_next ? static_cast<char>(lower - 'a' + 'A') : lower;
            capitalise_next = false;
            ++at;
            continue;
        }
        const CodePoint cp = decode_at(text, at);
        const std::string_view character = text.substr(at, cp.length);
        if (cp.value >= 0x80 && is_alphabetic(cp.value)) {
            append_case_mapped(out, character, capitalise_next ? Case::upper : Case::lower);
            capitalise_next = false;
        } else {
            out += character;
            // Comparing the first byte is enough, as the bytes of a multi-byte character are all
            // 0x80 or above.
            if (c == '.' || c == '!' || c == '?' || c == '\n') capitalise_next = true;
        }
        at += cp.length;
    }
    return out;
}

// "i" alone and "i'..." at the start of a word (words split at single spaces) get their capital back.
std::string restore_capital_i(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (true) {
        // Repeated spaces give empty pieces that are copied with their space, so the spacing
        // survives. A space at the very end gives one last empty piece.
        const std::size_t space = text.find(' ', start);
        const std::string_view piece = text.substr(start, space == std::string_view::npos ? space : space - start);
        if (piece == "i" || piece.starts_with("i'")) {
            out += 'I';
            out += piece.substr(1);
        } else {
            out += piece;
        }
        if (space == std::string_view::npos) break;
        out += ' ';
        start = space + 1;
    }
    return out;
}

}  // namespace

std::string strip_model_tags(std::string_view text) {
    // Tag characters and brackets are ASCII, so the walk can go byte by byte through UTF-8.
    std::string untagged;
    untagged.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == '<') {
            // Stops after 16 tag characters, so with a 17th the next byte is not ">" and the run
            // stays in the text. "<>" stays too, as it holds none.
            std::size_t end = at + 1;
            while (end < text.size() && end - at - 1 < k_max_tag_chars && is_tag_char(text[end])) ++end;
            if (end > at + 1 && end < text.size() && text[end] == '>') {
                at = end + 1;
                continue;
            }
        }
        // Only the "<" is copied before the search resumes, so "<<s>" keeps its first bracket and
        // loses "<s>".
        untagged += text[at];
        ++at;
    }

    // Joining words after the tags are gone closes the gap they leave: "a <s> b" is "a  b" here
    // and ends as "a b".
    std::string out;
    out.reserve(untagged.size());
    std::size_t word_start = std::string::npos;
    const auto end_word = [&](std::size_t end) {
        // No word is open inside a run of white space, so the run adds nothing.
        if (word_start == std::string::npos) return;
        if (!out.empty()) out += ' ';
        out.append(untagged, word_start, end - word_start);
        word_start = std::string::npos;
    };
    for (std::size_t at = 0; at < untagged.size();) {
        const CodePoint cp = decode_at(untagged, at);
        if (is_unicode_whitespace(cp.value)) {
            end_word(at);
        } else if (word_start == std::string::npos) {
            word_start = at;
        }
        at += cp.length;
    }
    // The last word has no white space after it to close it.
    end_word(untagged.size());
    return out;
}

std::string fix_all_caps_text(std::string_view text) {
    std::size_t upper = 0;
    std::size_t lower = 0;
    for (const char c : text) {
        upper += is_ascii_upper(c) ? 1U : 0U;
        lower += is_ascii_lower(c) ? 1U : 0U;
    }
    // Four capitals to one small letter is left alone, five to one is recased. The test for 0 is
    // needed because a text without ASCII letters would pass the second one (0 < 0 is false).
    if (upper == 0 || upper < 5 * lower) return std::string(text);
    // The order matters: restore_capital_i looks for the small "i" that case_walk leaves behind.
    return restore_capital_i(case_walk(text));
}

// The result is a view into the caller's text and must not outlive it.
std::string_view trim_unicode_whitespace(std::string_view text) {
    std::size_t first = std::string_view::npos;
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size();) {
        const CodePoint cp = decode_at(text, at);
        if (!is_unicode_whitespace(cp.value)) {
            if (first == std::string_view::npos) first = at;
            // Moves past each character that is not white space, so it finishes just after the
            // last one and inner spaces are kept.
            end = at + cp.length;
        }
        at += cp.length;
    }
    if (first == std::string_view::npos) return {};
    return text.substr(first, end - first);
}

}  // namespace orlavinth::engines
