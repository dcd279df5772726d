/*
 * Builds a folder under a hidden temporary name beside its target and then moves it into place.
 * commit() renames the whole folder when the target is absent or is not a real directory, and
 * otherwise merges entry by entry. m_staging marks ownership: while it holds a path, the
 * destructor deletes that folder and what is left in it.
 */
#include "base/staged_folder.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include <fmt/core.h>

#include "base/os_error.hpp"
#include "base/random_name.hpp"

namespace orlavinth {
namespace {

namespace fs = std::filesystem;

// symlink_status looks at the link itself, so a link to a directory does not count as one and is
// never descended into.
bool is_real_directory(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

// True for a dangling link as well. An entry that cannot be examined counts as absent, which
// leaves the following rename to report the error.
bool exists_at_all(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// Moves every entry of `from` into `to` (a real folder), replacing what stands there under the same name.
Result<void> merge_into(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path source = it->path();
        const fs::path dest = to / source.filename();
        // Two real directories are merged, not replaced: with a/x staged and a/y in place, the
        // target ends up with both a/x and a/y.
        if (is_real_directory(source) && is_real_directory(dest)) {
            if (Result<void> merged = merge_into(source, dest); !merged) return merged;
            continue;
        }
        if (exists_at_all(dest)) {
            fs::remove_all(dest, ec);  // a link is removed itself, not what it points at
            if (ec) return Error(os_error_text(ec));
        }
        fs::rename(source, dest, ec);
        if (ec) return Error(os_error_text(ec));
    }
    // A failed increment ends the loop just as the last entry does, so only ec tells the two
    // apart.
    if (ec) return Error(os_error_text(ec));
    return {};
}

}  // namespace

StagedFolder::StagedFolder(fs::path target, fs::path staging)
    : m_target(std::move(target)), m_staging(std::move(staging)) {}

StagedFolder::StagedFolder(StagedFolder&& other) noexcept
    : m_target(std::move(other.m_target)), m_staging(std::move(other.m_staging)) {
    // A moved-from optional still holds a value; without the reset both objects would try to
    // remove a staging folder.
    other.m_staging.reset();
}

StagedFolder::~StagedFolder() {
    if (!m_staging) return;
    std::error_code ec;
    fs::remove_all(*m_staging, ec);
}

Result<StagedFolder> StagedFolder::create(const fs::path& target) {
    std::error_code ec;
    const fs::path parent = target.parent_path();
    fs::create_directories(parent, ec);
    if (ec) return Error(os_error_text(ec));
    for (int attempt = 0; attempt < 8; ++attempt) {
        fs::path staging = parent / fmt::format(".{}.staging-{}", target.filename().string(), random_alphanumeric(10));
        // mkdir, not create_directory: a folder that is already there is someone else's.
        if (::mkdir(staging.c_str(), 0755) == 0) return StagedFolder(target, std::move(staging));
        if (errno != EEXIST) return Error(os_error_text(errno));
    }
    return Error(os_error_text(EEXIST));
}

Result<void> StagedFolder::commit() {
    if (!m_staging) return Error("the staged folder was already committed");
    std::error_code ec;
    if (!exists_at_all(m_target)) {
        fs::rename(*m_staging, m_target, ec);
        if (ec) return Error(os_error_text(ec));
        m_staging.reset();
        return {};
    }
    if (!is_real_directory(m_target)) {
        // A directory cannot be renamed over a file or a link, so that goes first; remove() takes
        // away the link and not what it points at.
        fs::remove(m_target, ec);
        if (ec) return Error(os_error_text(ec));
        fs::rename(*m_staging, m_target, ec);
        if (ec) return Error(os_error_text(ec));
        m_staging.reset();
        return {};
    }
    // Whatever could not be moved is removed with the staging folder.
    return merge_into(*m_staging, m_target);
}

}  // namespace orlavinth
