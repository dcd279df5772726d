/*
 * Checks a parsed JSON value's type before extracting it, and words the refusal when the type is
 * wrong. The scalar readers here pass a mismatched value to invalid_type, which has
 * unexpected_text describe it; strings go on through quoted_escaped so that control characters in
 * input can't garble a message. The other message builders serve the templates in the header,
 * which call them for integer ranges, array lengths and absent fields. The functions share no
 * state, so they can be called in any order.
 */
#include "base/json_read.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include <fmt/core.h>

#include "base/float_text.hpp"

namespace orlavinth {
namespace {

// Format characters and other invisible code points that quoted_escaped escapes although they are not controls.
bool is_invisible_format_char(char32_t c) {
    return c == 0xAD || (c >= 0x600 && c <= 0x605) || c == 0x61C || c == 0x6DD || c == 0x70F || c == 0x180E ||
           (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
           (c >= 0x2066 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB);
}

// Decodes one UTF-8 sequence at text[i]; returns its length, 0 when the bytes are not valid UTF-8.
std::size_t decode_utf8(std::string_view text, std::size_t i, char32_t& out) {
    // Going through unsigned char keeps bytes from 0x80 up positive where plain char is signed;
    // the range and mask tests below rely on that.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    std::size_t len = 0;
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    // The lead byte's high bits give the length and its low bits start the value. For C3 A9, C3
    // leaves 0x03, then A9 adds six bits: (0x03 << 6) | 0x29 = 0xE9.
    if ((b0 & 0xE0U) == 0xC0U) {
        len = 2;
        out = b0 & 0x1FU;
    } else if ((b0 & 0xF0U) == 0xE0U) {
        len = 3;
        out = b0 & 0x0FU;
    } else if ((b0 & 0xF8U) == 0xF0U) {
        len = 4;
        out = b0 & 0x07U;
    } else {
        // A continuation byte in lead position, or a byte from 0xF8 up, ends here.
        return 0;
    }
    // Must come before the loop, which would otherwise read past the end of a sequence cut short.
    // From here on a return of 0 can leave a partial value in `out`, so callers must test the
    // length first.
    if (i + len > text.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0U) != 0x80U) return 0;
        out = (out << 6U) | (byte(i + k) & 0x3FU);
    }
    return len;
}

}  // namespace

std::string quoted_escaped(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        std::size_t len = decode_utf8(text, i, c);
        if (len == 0) {  // not UTF-8: nlohmann keeps such bytes; pass them through
            // Advancing by a single byte lets decoding resume at the next one, so one bad byte
            // doesn't swallow valid text after it.
            out += text[i++];
            continue;
        }
        switch (c) {
            case U'\0':
                out += "\\0";
                break;
            case U'\t':
                out += "\\t";
                break;
            case U'\r':
                out += "\\r";
                break;
            case U'\n':
                out += "\\n";
                break;
            case U'\\':
                out += "\\\\";
                break;
            case U'"':
                out += "\\\"";
                break;
            default:
                if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || is_invisible_format_char(c)) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
                } else {
                    out.append(text.substr(i, len));
                }
        }
        i += len;
    }
    out += '"';
    return out;
}

std::string unexpected_text(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return fmt::format("boolean `{}`", value.get<bool>());
        // Kept apart from the signed case because values above the int64 maximum, such as
        // 18446744073709551615, would turn negative if read as int64.
        case Json::value_t::number_unsigned:
            return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case Json::value_t::number_integer:
            return fmt::format("integer `{}`", value.get<std::int64_t>());
        case Json::value_t::number_float:
            return fmt::format("floating point `{}`",
                               shortest_float_text(value.get<double>(), FloatStyle::float_literal));
        case Json::value_t::string:
            return "string " + quoted_escaped(value.get_ref<const std::string&>());
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        case Json::value_t::binary:
            return "byte array";
        case Json::value_t::discarded:
            break;
    }
    return "unit value";
}

std::string invalid_type(const Json& value, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", unexpected_text(value), expected);
}

std::string invalid_value_unsigned(std::uint64_t value, std::string_view expected) {
    return fmt::format("invalid value: integer `{}`, expected {}", value, expected);
}

std::string invalid_value_signed(std::int64_t value, std::string_view expected) {
    return fmt::format("invalid value: integer `{}`, expected {}", value, expected);
}

// When a record is read from too short an array, `length` is the index of the first field without
// an element, which equals the array's size: one element for two fields gives "invalid length 1".
std::string invalid_length(std::size_t length, std::string_view expected) {
    return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string missing_field(std::string_view field) {
    return fmt::format("missing field `{}`", field);
}

Result<std::string> JsonRead<std::string>::read(const Json& value) {
    if (!value.is_string()) return Error(invalid_type(value, expected));
    return value.get_ref<const std::string&>();
}

Result<bool> JsonRead<bool>::read(const Json& value) {
    if (!value.is_boolean()) return Error(invalid_type(value, expected));
    return value.get<bool>();
}

Result<double> JsonRead<double>::read(const Json& value) {
    // Integers pass too; those beyond 2^53 may be rounded to the nearest double.
    if (!value.is_number()) return Error(invalid_type(value, expected));
    return value.get<double>();
}

Result<float> JsonRead<float>::read(const Json& value) {
    if (!value.is_number()) return Error(invalid_type(value, expected));
    const double v = value.get<double>();
    // Narrowing a double beyond float's range is undefined in C++; this rounds to nearest instead, so values from
    // halfway past the largest float become an infinity and those just below that the largest float.
    const double largest = static_cast<double>(std::numeric_limits<float>::max());
    // Infinities and NaN skip this branch, since float can represent them and the plain cast below
    // handles them.
    if (std::isfinite(v) && std::fabs(v) > largest) {
        // The threshold is (2 - 2^-24) * 2^127, midway between the largest float and 2^128. So
        // 3.4028235e38, just above the largest float, is brought down to it, while 1e39 becomes
        // infinity; an exact tie also goes to infinity.
        const float magnitude = std::fabs(v) >= std::ldexp(2.0 - std::ldexp(1.0, -24), 127)
                                    ? std::numeric_limits<float>::infinity()
                                    : std::numeric_limits<float>::max();
        // The magnitude was worked out from the absolute value, so the sign is put back here; v
        // can't be zero in this branch.
        return v > 0 ? magnitude : -magnitude;
    }
    return static_cast<float>(v);
}

}  // namespace orlavinth
