// Texts of the freedesktop.org desktop entries and the mimeapps.list that make us the handler of a URL scheme.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace orlavinth::platform::desktop_entry {

// One argument of an Exec key, as it stands in the file: quoted when it holds a character the desktop-entry
// format reserves, "%" written "%%", and the string escapes (\\ \n \t \r) applied on top. Fails for text
// that is not UTF-8 or holds a NUL.
Result<std::string> exec_argument(std::string_view argument);

// The MimeType entries of an entry's text (the value of its MimeType key split at ";"), empty when it has none.
std::vector<std::string> mime_types(std::string_view entry_text);

// The whole desktop entry of the application: its name, Exec "<program> %u" and the MimeType list.
std::string application_entry(std::string_view name, std::string_view exec_program,
                              const std::vector<std::string>& mime_types);

// mimeapps.list text with `desktop_id` as the default application of `mime_type` in [Default Applications]; every
// other line is kept as it was.
std::string with_default_application(std::string_view mimeapps_text, std::string_view mime_type,
                                     std::string_view desktop_id);

}  // namespace orlavinth::platform::desktop_entry
