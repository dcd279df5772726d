// Unpacks a .tar.bz2 model archive into a folder, dropping the archive's top-level folder. Entries are read with
// libarchive and written as plain files and folders by us: no links, permissions, owners or times are restored,
// and no entry reaches outside the destination. Synchronous, on the caller's thread.
#pragma once

#include <filesystem>

#include "base/error.hpp"

namespace orlavinth::downloads {

enum class UnpackWording {
    plain,     // a failure's message is the underlying error's own text
    prefixed,  // a failure's message is ours ("Failed to create file …"), the underlying error its cause
};

// `destination` must exist. The first failure ends the unpacking; what was written stays.
Result<void> unpack_tar_bz2(const std::filesystem::path& archive, const std::filesystem::path& destination,
                            UnpackWording wording);

}  // namespace orlavinth::downloads
