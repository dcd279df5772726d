// Text for the front end out of bytes that may not be UTF-8 (file names): invalid sequences become U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace orlavinth {

std::string lossy_utf8(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

}  // namespace orlavinth
