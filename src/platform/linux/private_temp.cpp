/*
 * Finds or makes a temporary folder that belongs to the effective user and has mode 0700.
 * private_temp_folder() picks the base directory and private_temp_folder_in() tries the per-user
 * name there through claim(), repeating after something unsuitable was removed. If another user
 * holds that name, fallback_folder() makes a randomly named one and remembers it for the life of
 * the process.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

#include <fmt/core.h>

#include "base/logging.hpp"
#include "base/os_error.hpp"
#include "platform/private_temp.hpp"

namespace orlavinth::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view k_temp_target = "orlavinth::platform::temp";
constexpr mode_t k_private_mode = 0700;

// retry means the path vanished or was just removed, so the next attempt starts again from mkdir.
enum class Claim { ours, retry, foreign };

// One attempt at making `folder` ours; never follows what is found there.
Result<Claim> claim(const fs::path& folder, uid_t uid) {
    // EEXIST is no failure here: whatever already has the name is examined below.
    if (::mkdir(folder.c_str(), k_private_mode) != 0 && errno != EEXIST) {
        return Error(fmt::format("could not create {}: {}", folder.string(), os_error_message(errno)));
    }
    struct stat st {};
    // lstat describes a link itself, so a link to a suitable directory does not pass for one.
    if (::lstat(folder.c_str(), &st) != 0) {
        if (errno == ENOENT) return Claim::retry;
        return Error(fmt::format("could not inspect {}: {}", folder.string(), os_error_message(errno)));
    }
    // Ownership comes first: nothing below may remove or chmod what another user owns.
    if (st.st_uid != uid) return Claim::foreign;

    std::error_code ec;
    if (!S_ISDIR(st.st_mode)) {
        fs::remove(folder, ec);  // a link is removed itself, never its target
    } else if ((st.st_mode & 07777) == k_private_mode) {
        return Claim::ours;
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
        // Nobody else could have put anything inside: narrowing is enough.
        if (::chmod(folder.c_str(), k_private_mode) == 0) return Claim::ours;
        return Error(fmt::format("could not restrict {}: {}", folder.string(), os_error_message(errno)));
    } else {
        fs::remove_all(folder, ec);  // others could write here: nothing inside is trusted
    }
    if (ec) return Error(fmt::format("could not replace {}: {}", folder.string(), ec.message()));
    // Even after a removal the folder is not ours yet; only a new mkdir and inspection can say so.
    return Claim::retry;
}

// A fresh private folder for this process when the usual name is taken by someone else.
Result<fs::path> fallback_folder(const fs::path& taken, uid_t uid) {
    const fs::path base = taken.parent_path();
    static std::mutex mutex;
    static std::map<fs::path, fs::path> made;  // base -> folder; guarded by mutex
    const std::lock_guard lock(mutex);
    // Later calls for the same base get the same folder, as long as it is still a directory of
    // this user; otherwise a new one replaces the entry.
    if (const auto it = made.find(base); it != made.end()) {
        struct stat st {};
        if (::lstat(it->second.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid) return it->second;
    }
    std::string pattern = (base / fmt::format("orlavinth-{}-XXXXXX", uid)).string();
    // mkdtemp overwrites the six X in place, hence the writable string, and creates the directory
    // with mode 0700.
    if (::mkdtemp(pattern.data()) == nullptr) {
        return Error(
            fmt::format("could not create a private folder in {}: {}", base.string(), os_error_message(errno)));
    }
    made[base] = pattern;
    logging::warn(k_temp_target, fmt::format("{} belongs to another user; using {} instead", taken.string(), pattern));
    return fs::path(pattern);
}

}  // namespace

Result<fs::path> private_temp_folder_in(const fs::path& base) {
    const uid_t uid = ::geteuid();
    const fs::path folder = base / fmt::format("orlavinth-{}", uid);
    // A stale link takes two rounds, one to remove it and one to create the folder. The limit ends
    // a contest with a process that keeps putting something back.
    for (int attempt = 0; attempt < 4; ++attempt) {
        Claim claimed = ORL_TRY(claim(folder, uid));
        if (claimed == Claim::ours) return folder;
        if (claimed == Claim::foreign) return fallback_folder(folder, uid);
    }
    return Error(fmt::format("could not make {} a private folder", folder.string()));
}

fs::path private_temp_folder() {
    const char* tmpdir = std::getenv("TMPDIR");
    // An unset, empty or relative TMPDIR falls back to /tmp.
    const fs::path base = tmpdir != nullptr && fs::path(tmpdir).is_absolute() ? fs::path(tmpdir) : fs::path("/tmp");
    Result<fs::path> folder = private_temp_folder_in(base);
    if (folder) return std::move(folder).value();
    logging::warn(k_temp_target, folder.error().message());
    // /dev/null is not a directory, so creating anything below this path fails instead of landing
    // in a shared place.
    return "/dev/null/orlavinth";
}

}  // namespace orlavinth::platform
