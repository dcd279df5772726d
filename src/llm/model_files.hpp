// Downloading and removing the catalogue's language model files. Each call blocks its thread until done.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "base/error.hpp"

namespace orlavinth::llm {

// One thinned progress report: bytes so far, the announced length (0 when none) and the fraction (0 when none).
using DownloadProgress = std::function<void(std::uint64_t received, std::uint64_t total, double progress)>;

// Downloads the model of `id` into the `llm` folder through "<file>.part", replacing a file already there.
// Reports once at least 512 KiB more have arrived, and when a known length is reached. A failed download leaves
// nothing behind.
Result<void> download_summary_model(std::string_view id, const DownloadProgress& on_progress);

// Removes the model file of `id`; a missing one is no failure, a partial download is left alone.
Result<void> delete_summary_model(std::string_view id);

}  // namespace orlavinth::llm
