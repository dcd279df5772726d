// Disks that fill, without privileges: a file's descriptor turned to /dev/full, and the process's file size
// limit.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>

namespace orlavinth::test {

// Puts /dev/full behind this process's descriptor of `file`: every later write to it fails as on a full disk
// (ENOSPC), and the file keeps what it held. Whether a descriptor of the file was found.
bool fill_disk_under(const std::filesystem::path& file);

// A write that would take any file of this process past `bytes` writes what fits, and the next one fails with
// EFBIG (SIGXFSZ is ignored meanwhile), as a full disk takes part of a write and refuses the next. Holds the limit
// until destroyed. The limit is the whole process's: only for tests that write no other file
// past it meanwhile.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Whether the limit could be set.
    bool held() const { return m_held; }

private:
    rlimit m_before{};
    struct sigaction m_xfsz_before {};
    bool m_ignoring = false;
    bool m_held = false;
};

}  // namespace orlavinth::test
