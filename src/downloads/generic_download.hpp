// Downloads the front end names by URL: a file streamed to a path, and a .tar.bz2 archive unpacked into a named
// folder. Both stop when their abort flag is set and report progress every 2 MiB of a body of known length.
// Each call blocks its thread until done.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/error.hpp"

namespace orlavinth::downloads {

using AbortFlag = std::shared_ptr<std::atomic<bool>>;
// Bytes so far and the announced length; called only when the length is known.
using DownloadProgress = std::function<void(std::uint64_t received, std::uint64_t total)>;

enum class FileDownloadEnd { completed, aborted };

// Streams `url` into "<path>.part" and renames it to `path` when the body is complete; a failed or aborted
// download removes the partial file, so nothing half-written stands at `path`.
Result<FileDownloadEnd> download_file(const std::string& url, const std::string& path, const AbortFlag& abort,
                                      const DownloadProgress& on_progress);

struct ArchiveCallbacks {
    DownloadProgress on_progress;
    // After the last byte, before unpacking; a failure fails the download.
    std::function<Result<void>()> on_body_complete;
};

// Downloads a .tar.bz2 to a temporary file, unpacks it into `dest_folder`/`extract_name` through a staging
// folder, and returns that path as text. Fails with "aborted" when aborted; the temporary file never outlives
// the call. `extract_name` must be one plain folder name.
Result<std::string> download_and_extract(const std::string& url, const std::string& dest_folder,
                                         const std::string& extract_name, const AbortFlag& abort,
                                         const ArchiveCallbacks& callbacks);

}  // namespace orlavinth::downloads
