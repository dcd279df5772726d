// Reading yt-dlp's output: its progress lines, the sign-in check on its error output, and the part of that
// output worth showing. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orlavinth::downloads {

// Passed with --progress-template: one JSON line per progress update, of which `progress_str` is read back.
inline constexpr std::string_view k_ytdlp_progress_template =
    "{\"progress\": \"%(progress.percent)s\", \"total_bytes\": \"%(progress.total_bytes)s\", "
    "\"progress_str\": \"%(progress._percent_str)s\"}\n";

// The fraction done that a line of standard output reports, computed in 32-bit floating point (it may be NaN
// or infinite); none for a line that is not a progress line or whose percentage does not read as a number.
// `line` is raw bytes without its "\n".
std::optional<double> ytdlp_progress_of_line(std::string_view line);

// Whether yt-dlp's error output shows a site's sign-in check ("bot check").
bool is_bot_check(std::string_view stderr_text);

// The lines of the error output without warnings and blank lines; the whole text trimmed when none remain.
std::string ytdlp_error_details(std::string_view stderr_text);

// The first line of a text ("" for none).
std::string first_line(std::string_view text);

}  // namespace orlavinth::downloads
