// Reading the address the browser comes back with at the end of a browser or e-mailed sign-in. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"

namespace orlavinth::accounts {

// The query of an absolute URL under the URL standard's parsing (leading and trailing controls and spaces, and
// tabs and line breaks anywhere, are ignored); an empty text when it has none; nullopt when the text does not
// parse as an absolute URL.
std::optional<std::string> absolute_url_query(std::string_view text);

// application/x-www-form-urlencoded pairs in order: pieces split at "&" (empty ones skipped), name and value at the
// first "=", "+" read as a space, percent-escapes decoded, invalid UTF-8 replaced.
std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view query);

// The authorisation code of a callback (trimmed of white space first). Fails with "Malformed sign-in callback."
// when it does not parse, with the service's decoded `error_description` when it carries one, and with
// "Sign-in callback did not include an authorization code." when it has no `code`. Only the query is read.
Result<std::string> code_from_callback(std::string_view callback_url);

}  // namespace orlavinth::accounts
