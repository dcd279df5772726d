// 32-bit floats in replies: the shortest decimal that reads back as the same 32-bit value (0.3F as 0.3, not
// 0.30000001192092896), null when not finite.
#pragma once

#include <charconv>
#include <cmath>
#include <string>

#include "base/float_text.hpp"
#include "platform/ipc.hpp"

namespace orlavinth::cmd {

inline platform::Json f32_json(float value) {
    if (!std::isfinite(value)) return nullptr;
    const std::string text = shortest_float_text(value, FloatStyle::plain);
    double widened = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), widened);
    return widened;
}

}  // namespace orlavinth::cmd
