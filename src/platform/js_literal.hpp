// Encodes text as a JavaScript string literal, so that outside text can be handed to a page's script
// without ever being parsed as code.
#pragma once

#include <string>
#include <string_view>

namespace orlavinth::platform {

// Returns a double-quoted literal. Quotes, backslashes, control characters, U+2028/U+2029 and "<" are
// escaped; invalid UTF-8 bytes become U+FFFD. Any thread.
std::string to_js_string_literal(std::string_view utf8);

}  // namespace orlavinth::platform
