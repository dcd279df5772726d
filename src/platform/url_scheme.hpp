// Making this application the current user's handler of the links of a URL scheme. Any thread.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/error.hpp"

namespace orlavinth::platform {

inline constexpr std::string_view k_desktop_id = "com.orlavinth.app.desktop";

// Where the desktop looks for the user's entries and default handlers.
struct SchemeHandlerPlaces {
    std::filesystem::path applications;  // $XDG_DATA_HOME/applications
    std::filesystem::path mimeapps;      // $XDG_CONFIG_HOME/mimeapps.list
};
SchemeHandlerPlaces user_scheme_handler_places();

// Writes the application's desktop entry with Exec "<executable> %u" and "x-scheme-handler/<scheme>" among its
// MimeType entries (those it had are kept), then makes it the default handler of that type in mimeapps.list.
// Fails with "tostr" when the executable's path is not UTF-8, and without writing over it when a file that is there
// cannot be read.
Result<void> register_scheme_handler(const std::filesystem::path& executable, std::string_view scheme,
                                     const SchemeHandlerPlaces& places = user_scheme_handler_places());

}  // namespace orlavinth::platform
