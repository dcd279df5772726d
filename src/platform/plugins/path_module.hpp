// The path module ("plugin:path|..."): the application's and the user's folders by the front end's base
// directory numbers, and lexical path operations.
#pragma once

#include <cstdint>
#include <filesystem>

#include "base/error.hpp"
#include "platform/app_builder.hpp"

namespace orlavinth::platform::plugins {

Plugin path_module();

// The folder of a base directory number (1 Audio ... 13 AppConfig ... 23 Template), not created here.
Result<std::filesystem::path> base_directory(std::uint16_t directory);

}  // namespace orlavinth::platform::plugins
