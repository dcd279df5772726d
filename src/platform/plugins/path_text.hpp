// Lexical operations on "/"-separated path texts, as the front end's path module offers them. Nothing here
// touches the file system. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace orlavinth::platform::plugins::path_text {

// "." and empty pieces dropped, ".." folded into its parent; ".." above a relative start is kept and above "/"
// dropped. A trailing "/" stays. "" and "." give ".", "./" gives "./".
std::string normalize(std::string_view path);
// The pieces joined by "/", then normalized; "." when all are empty.
std::string join(const std::vector<std::string>& paths);
// The pieces taken from the last absolute one (the working folder `cwd` before the first when none is), joined
// and normalized, without a trailing "/".
std::string resolve(const std::vector<std::string>& paths, std::string_view cwd);
bool is_absolute(std::string_view path);
// The path without its last component ("/a/b/" gives "/a", "a" gives ""); fails for "/" and "".
Result<std::string> dirname(std::string_view path);
// The last component; with `ext`, that suffix removed when the name ends with it. Fails for "/", "" and "..".
Result<std::string> basename(std::string_view path, const std::optional<std::string>& ext);
// The last component's extension without its dot; fails when it has none (".bashrc" has none, "a." has "").
Result<std::string> extname(std::string_view path);

}  // namespace orlavinth::platform::plugins::path_text
