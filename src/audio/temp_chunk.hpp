// Deleting a temporary audio chunk that the front end is done with.
#pragma once

#include <filesystem>

namespace orlavinth::audio {

// Deletes the file `path` when its folder, resolved through links, is `temp_root` (resolved the same way) or lies
// inside it. Anything else, a path without a folder, a folder that does not resolve or a name that is not a file
// name (".", ".."), deletes nothing; failures are ignored. Any thread.
void remove_temp_chunk(const std::filesystem::path& path, const std::filesystem::path& temp_root);

}  // namespace orlavinth::audio
