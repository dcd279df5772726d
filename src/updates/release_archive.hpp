// Unpacks a release archive (.tar.gz with one top-level folder holding the installation's files) into an empty
// folder. Only plain files and folders are written, files keep whether they are executable, and the whole
// archive is refused on the first entry that is a link or a device, that would land outside the folder, or that
// cannot be read whole (a truncated or damaged archive). Synchronous; any thread.
#pragma once

#include <cstdint>
#include <filesystem>

#include "base/error.hpp"

namespace orlavinth::updates {

// Far above a real release: only a runaway archive meets it.
inline constexpr std::uint64_t k_max_release_bytes = std::uint64_t{8} << 30;

// What was written stays when it fails: the caller unpacks into a staging folder that goes with it.
Result<void> unpack_release(const std::filesystem::path& archive, const std::filesystem::path& destination,
                            std::uint64_t max_bytes = k_max_release_bytes);

}  // namespace orlavinth::updates
