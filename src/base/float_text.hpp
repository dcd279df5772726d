// Numbers as text: the shortest decimal digits that read back as the same value (of the argument's own type, so
// 0.3F is "0.3", not 0.30000001192092896), laid out in one of two styles. NaN is "NaN", infinities "inf"/"-inf".
#pragma once

#include <string>

namespace orlavinth {

enum class FloatStyle {
    // Positional digits, never an exponent nor a trailing ".0": 2.0 is "2", 0.1 is "0.1", 1e20 is
    // "100000000000000000000", 1e-7 is "0.0000001". For numbers in messages.
    plain,
    // A floating-point literal, always with a "." or an exponent: 2.0 is "2.0", 1e15 is "1000000000000000.0",
    // from 1e16 up and below 1e-5 the exponent form ("1e16", "1.5e-7"). For naming a JSON number in messages.
    float_literal,
};

std::string shortest_float_text(float value, FloatStyle style);
std::string shortest_float_text(double value, FloatStyle style);

}  // namespace orlavinth
