// Binary data as it crosses the bridge: base64 text one way, base64 text or a list of byte values the other.
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/json.hpp"

namespace orlavinth {

// Bytes as the front end sends them: base64 text, or a list of byte values (0-255).
Result<std::string> bytes_from_json(const Json& value);

std::string to_base64(std::string_view bytes);

}  // namespace orlavinth
