// A private temporary file for one upload: created exclusively with mode 0600 in the system temporary folder
// ($TMPDIR, else /tmp) and without a name (O_TMPFILE; where that is unsupported, unlinked at once), so nothing is
// left behind however the request or the process ends. Its content is reachable as /dev/fd/N by a child that
// inherits it. One thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/unique_fd.hpp"
#include "result.hpp"

namespace nolt {

class TempFile {
public:
    static Result<TempFile> create();

    int fd() const { return m_fd.get(); }
    std::uint64_t size() const { return m_size; }

    Result<void> append(std::string_view bytes);
    // Starts over empty (a repeated form part replaces the earlier one).
    Result<void> clear();

private:
    explicit TempFile(orlavinth::process::UniqueFd fd) : m_fd(std::move(fd)) {}

    orlavinth::process::UniqueFd m_fd;
    std::uint64_t m_size = 0;
};

std::filesystem::path system_temp_dir();

}  // namespace nolt
