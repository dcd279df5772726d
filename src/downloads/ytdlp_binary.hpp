// The copy of yt-dlp that link downloads run: kept in the local data folder, fetched when missing or older than
// 60 days, and accepted only when its SHA-256 matches the checksum list published with the same release.
// Blocks the calling thread for the fetch.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace orlavinth::downloads {

using SysTime = std::chrono::system_clock::time_point;
using NowSource = std::function<SysTime()>;

inline constexpr std::chrono::seconds k_ytdlp_stale_after{5'184'000};
inline constexpr std::string_view k_ytdlp_user_agent = "orlavinth-app";
inline constexpr std::string_view k_ytdlp_checksum_list = "SHA2-256SUMS";

// Whether a copy last modified at `modified` is due a refresh at `now`: more than 60 days in whole seconds.
// A time in the future counts as fresh.
bool is_ytdlp_stale(SysTime modified, SysTime now);

// The release tag in a redirect to ".../releases/download/<tag>/<asset>"; none for any other location.
std::optional<std::string> release_tag_from_location(std::string_view location);

// The digest that a "<hex>  <name>" checksum list gives for `asset`, in lower case.
std::optional<std::string> checksum_for(std::string_view list, std::string_view asset);

// local data folder/yt-dlp.
Result<std::filesystem::path> ytdlp_executable_path();

// The path of a usable yt-dlp: the present copy when fresh; else a verified new one (mode 0755). When the
// refresh fails and a copy is present, that copy is kept with a WARN line. Calls run one at a time.
Result<std::filesystem::path> ensure_ytdlp(const NowSource& now = std::chrono::system_clock::now);

// The tag name of yt-dlp's latest release, from the code host's release feed.
Result<std::string> latest_ytdlp_version();

}  // namespace orlavinth::downloads
