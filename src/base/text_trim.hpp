// Trimming white space in the Unicode sense (White_Space property) at both ends. Texts that are not valid
// UTF-8 are trimmed of ASCII white space only where an invalid sequence stands at an end. Any thread.
#pragma once

#include <string_view>

namespace orlavinth {

std::string_view trim_white_space(std::string_view text);

// Trimming of the six ASCII white space characters (space, tab, line feed, vertical tab, form feed, carriage
// return) at both ends; every other byte stays.
std::string_view trim_ascii_space(std::string_view text);

}  // namespace orlavinth
