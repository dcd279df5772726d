// What this build was made from. The version is the CMake project version, the one place it is set (the
// built-in configuration, the front end's package and nolt take it from there too).
#pragma once

#include <string>

namespace orlavinth::build_info {

// "1.0.0".
std::string version();

// Seven hexadecimal digits of the source revision; "0000000" when the build was not made from a git checkout.
std::string commit_hash();

}  // namespace orlavinth::build_info
