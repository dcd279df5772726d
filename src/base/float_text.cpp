/*
 * Turns a float or double into the shortest decimal text that reads back as the same value. Both
 * public overloads forward to one template, which answers NaN, infinities and zero itself and
 * otherwise splits the scientific form into a digit string and a decimal point position. One of
 * two layout functions then places the point; they see only the magnitude, and the sign goes in
 * front of their result.
 */
#include "base/float_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace orlavinth {

namespace {

// `digits` (no leading or trailing zeros) times 10^(point - digits.size()): the value is 0.digits * 10^point.
std::string plain_layout(const std::string& digits, long point) {
    // With digits "15", point 0 gives "0.15", -2 gives "0.0015", 1 gives "1.5" and 4 gives "1500".
    const auto length = static_cast<long>(digits.size());
    if (point <= 0) return "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    if (point >= length) return digits + std::string(static_cast<std::size_t>(point - length), '0');
    const auto split = static_cast<std::size_t>(point);
    return digits.substr(0, split) + "." + digits.substr(split);
}

std::string literal_layout(const std::string& digits, long point) {
    const auto length = static_cast<long>(digits.size());
    // 1e15 has digits "1" and point 16, the last value laid out in full; 1e16 has point 17 and
    // falls through to the exponent form.
    if (point >= length && point <= 16)
        return digits + std::string(static_cast<std::size_t>(point - length), '0') + ".0";
    if (point > 0 && point <= 16) {
        const auto split = static_cast<std::size_t>(point);
        return digits.substr(0, split) + "." + digits.substr(split);
    }
    if (point > -5 && point <= 0) return "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    // One digit stands before the dot here, so the exponent is one less than point: "15" with
    // point -6 becomes "1.5e-7".
    const std::string mantissa = length == 1 ? digits : digits.substr(0, 1) + "." + digits.substr(1);
    return mantissa + "e" + std::to_string(point - 1);
}

template <typename F>
std::string shortest_text(F value, FloatStyle style) {
    if (std::isnan(value)) return "NaN";
    // signbit also sees negative zero, so -0.0 keeps its minus sign.
    const std::string sign = std::signbit(value) ? "-" : "";
    if (std::isinf(value)) return sign + "inf";
    if (value == F{0}) return sign + (style == FloatStyle::plain ? "0" : "0.0");

    // to_chars without a precision gives the shortest digits that round-trip in F.
    std::array<char, 64> buf{};
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(value), std::chars_format::scientific);
    const std::string_view sci(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
    const std::size_t e_pos = sci.find('e');
    std::string digits;
    for (char ch : sci.substr(0, e_pos))
        if (ch != '.') digits += ch;
    // "1.5e-07" splits into digits "15" and exponent -7, which makes point -6.
    const long point = std::strtol(std::string(sci.substr(e_pos + 1)).c_str(), nullptr, 10) + 1;
    return sign + (style == FloatStyle::plain ? plain_layout(digits, point) : literal_layout(digits, point));
}

}  // namespace

std::string shortest_float_text(float value, FloatStyle style) {
    return shortest_text(value, style);
}

std::string shortest_float_text(double value, FloatStyle style) {
    return shortest_text(value, style);
}

}  // namespace orlavinth
