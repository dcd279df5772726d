// Audio from media links through yt-dlp, and the version of its latest release.
#pragma once

#include <vector>

#include "cmd/command_family.hpp"

namespace orlavinth::cmd::ytdlp {

std::vector<CommandEntry> commands();

}  // namespace orlavinth::cmd::ytdlp
