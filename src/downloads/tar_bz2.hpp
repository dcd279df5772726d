// Unpacks a .tar.bz2 model archive into a folder, dropping the archive's top-level folder. Entries are read with
// libarchive and written as plain files and folders by us: no links, permissions, owners or times are restored,
// and no entry reaches outside the destination. Synchronous, on the caller's thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "base/error.hpp"

namespace orlavinth::downloads {

enum class UnpackWording {
    plain,     // a failure's message is the underlying error's own text
    prefixed,  // a failure's message is ours ("Failed to create file …"), the underlying error its cause
};

// The bytes the free space of the file system holding a path (what an unprivileged user may use).
Result<std::uint64_t> available_disk_space(const std::filesystem::path& path);

// What one archive may write. The catalogue knows no sizes, so the cap is a constant far above the largest model
// (a few GB): it stops a bomb long before the disk is full without ever refusing a real model.
struct UnpackLimits {
    static constexpr std::uint64_t k_default_max_total_bytes = std::uint64_t{64} << 30;
    static constexpr std::uint64_t k_default_free_space_reserve = std::uint64_t{64} << 20;

    // All files together, holes of sparse entries included.
    std::uint64_t max_total_bytes = k_default_max_total_bytes;
    // Space left free on the destination's file system after the last file.
    std::uint64_t free_space_reserve = k_default_free_space_reserve;
    // Asked once, before the first file is written; the files written since are counted off it.
    std::function<Result<std::uint64_t>(const std::filesystem::path&)> free_space = available_disk_space;
};

// `destination` must exist. Only the first bzip2 stream is read; anything after it is ignored. The first failure
// ends the unpacking, and an archive over its limits is refused before its data would pass them; what was written
// stays (the installers unpack into a staging folder, which goes with it).
Result<void> unpack_tar_bz2(const std::filesystem::path& archive, const std::filesystem::path& destination,
                            UnpackWording wording, const UnpackLimits& limits = {});

}  // namespace orlavinth::downloads
