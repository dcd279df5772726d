// Installing and removing the speech models of the two catalogs. Each call blocks its thread until done.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace orlavinth::downloads {

// One thinned progress report: bytes so far, the announced length (0 when none) and the fraction shown.
using InstallProgress = std::function<void(std::uint64_t received, std::uint64_t total, double progress)>;

// Downloads the Whisper file of `id` into the whisper folder through "<file>.part", replacing an existing file.
// Reports every 512 KiB and at the end. Nothing of a failed download is left behind.
Result<void> install_whisper_model(std::string_view id, const InstallProgress& on_progress);

enum class ArchiveInstall { downloaded, already_installed };

// Downloads the archive of `id` and unpacks it into its model folder, which appears only when complete.
// Reports every 1 MiB up to 0.97 of the download, then once with 1.0 after unpacking. A model folder with
// anything in it counts as installed and is left alone.
Result<ArchiveInstall> install_archive_model(std::string_view id, const InstallProgress& on_progress);

// Removes the Whisper file or the archive model folder of `id`; a missing one is no failure.
Result<void> delete_model(std::string_view id);

// The temporary archive's name part for an id: every character but ASCII letters and digits becomes "_".
std::string archive_file_stem(std::string_view id);

}  // namespace orlavinth::downloads
