// The operating-system information plug-in ("plugin:os|..."): arch, locale, os_type, platform, version.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/app_builder.hpp"

namespace orlavinth::platform::plugins {

Plugin os_plugin();

// A POSIX locale name ("de_DE.UTF-8@euro") as a language tag ("de-DE"); none for "C", "POSIX" and empty names.
std::optional<std::string> language_tag(std::string_view posix_locale);

}  // namespace orlavinth::platform::plugins
