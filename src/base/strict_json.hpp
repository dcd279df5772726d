// Whole-text JSON reading as strict as the sidecar's outputs are read: one value, nothing but white space after
// it, and no key twice in one object. Messages keep the wording the front end was written against.
// Any thread.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace orlavinth {

// "EOF while parsing a value at line 1 column 0" for an empty text, "duplicate field `port`" for a repeated key,
// the parser's own text for any other syntax error.
Result<nlohmann::ordered_json> parse_strict_json(std::string_view text);

// A JSON library message without the exception id it begins with ("[json.exception.parse_error.101] "): the id
// helps nobody reading a reply or a log.
std::string json_error_text(std::string_view what);

}  // namespace orlavinth
