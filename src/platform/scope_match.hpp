// Matching of the permission scopes' URL and path patterns. Pure functions; any thread.
#pragma once

#include <filesystem>
#include <string_view>

namespace orlavinth::platform {

// '*' matches any run of characters (also none, also '/'); every other character stands for itself.
bool wildcard_match(std::string_view pattern, std::string_view text);

// A URL pattern of the form "scheme://host[:port]/path", each part matched on its own with '*' wildcards
// against the parsed URL (scheme and host lower-cased, a scheme's default port counted as no port). Query and
// fragment are not restricted. A text that is no URL with an authority never matches.
bool url_pattern_match(std::string_view pattern, std::string_view url);

// A glob over the whole URL text ("mailto:*", "https://*"), the scheme compared without regard to case.
bool url_glob_match(std::string_view pattern, std::string_view url);

// Whether `path` (absolute, already normalised) lies under the pattern formed by the literal folder `base`
// (empty: the file-system root) followed by the glob `rest` ("", "*", "**", "a/*.txt"). In `rest`, '*' and '?'
// match within one path component and a "**" component matches any number of components. With
// `literal_leading_dot`, no wildcard matches the leading dot of a hidden name.
bool path_glob_match(const std::filesystem::path& base, std::string_view rest, const std::filesystem::path& path,
                     bool literal_leading_dot);

}  // namespace orlavinth::platform
