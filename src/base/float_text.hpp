// Numbers in messages: the shortest decimal text that reads back as the same value, without an exponent and
// without a trailing ".0" (2.0 prints as 2, 0.1 as 0.1, NaN as NaN, infinity as inf).
#pragma once

#include <string>

namespace orlavinth {

std::string display_float(float value);

}  // namespace orlavinth
