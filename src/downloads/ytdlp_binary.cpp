/*
 * Keeps a yt-dlp executable in the local data folder and replaces it when it is too old.
 * ensure_ytdlp() checks the copy's age under a lock, has fetch_verified_binary() download a
 * release and compare its SHA-256 with the list of the same tag, then writes a staging file and
 * renames it into place. Bytes that fail the comparison are not written. If a copy exists, a
 * failed fetch is only logged and that copy is kept, while a failed write or move is returned as
 * an error.
 */
#include "downloads/ytdlp_binary.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>

#include <fmt/core.h>

#include "app_env/paths.hpp"
#include "app_env/settings.hpp"
#include "base/fd_write.hpp"
#include "base/http_client.hpp"
#include "base/logging.hpp"
#include "base/os_error.hpp"
#include "base/process.hpp"
#include "base/sha256.hpp"
#include "downloads/file_download.hpp"
#include "downloads/log_targets.hpp"

namespace orlavinth::downloads {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view k_repository = "/yt-dlp/yt-dlp";
constexpr std::string_view k_download_marker = "/releases/download/";

// Used for both the download and the checksum lookup; the two must get the same name, or the
// digests will not match.
std::string asset_name() {
    return app_env::read_setting("ORLAVINTH_YTDLP_ASSET");
}

// Tag "v1" and file "a.bin" give the configured origin followed by
// "/yt-dlp/yt-dlp/releases/download/v1/a.bin".
std::string release_url(std::string_view tag, std::string_view file) {
    return fmt::format("{}{}/releases/download/{}/{}", app_env::read_setting("ORLAVINTH_CODE_HOST_ORIGIN"),
                       k_repository, tag, file);
}

http::Options client_options() {
    http::Options options;
    options.user_agent = std::string(k_ytdlp_user_agent);
    options.low_speed = http::LowSpeedLimit::on;
    options.low_speed_window = stall_window();
    options.status = http::StatusPolicy::error_for_status;
    return options;
}

// The tag becomes a path segment in release_url(), so "/", "?", "#" and "%" must stay out of it.
bool is_tag_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

// ASCII only, so the result does not depend on the locale.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

Error unverified(std::string detail) {
    return Error(std::move(detail)).context("The downloaded yt-dlp could not be verified");
}

// The asset of the latest release and the tag it belongs to. The "latest" address redirects to the tagged one,
// which names the tag; the checksum list is then taken from that same tag.
struct Release {
    std::string tag;
    std::string binary;
};

Result<Release> fetch_latest_release(const http::Client& client) {
    const std::string asset = asset_name();
    const std::string latest = fmt::format("{}{}/releases/latest/download/{}",
                                           app_env::read_setting("ORLAVINTH_CODE_HOST_ORIGIN"), k_repository, asset);
    http::Options first_hop = client.defaults();
    // The redirect is to be read, not followed, because its location header names the tag.
    first_hop.redirects = http::Redirects::refuse;
    http::Response answer = ORL_TRY(client.send(http::Request::get(latest), first_hop));

    if (answer.is_success()) {
        // Served without a redirect: the release feed names the tag.
        Result<std::string> tag = latest_ytdlp_version();
        // Without a tag there is no checksum list to compare with, so this counts as a failed
        // verification even though the binary has arrived.
        if (!tag) return unverified(std::move(tag).error().message());
        return Release{std::move(*tag), std::move(answer.body)};
    }
    const std::optional<std::string_view> location = answer.header("location");
    std::optional<std::string> tag = location ? release_tag_from_location(*location) : std::nullopt;
    if (!tag) {
        return Error(fmt::format("unexpected answer ({}) for url ({})", http::status_text(answer.status), latest));
    }
    // The address is built anew from the configured origin; the location header contributes
    // nothing but the checked tag.
    http::Response binary = ORL_TRY(client.get(release_url(*tag, asset)));
    return Release{std::move(*tag), std::move(binary.body)};
}

Result<std::string> fetch_verified_binary() {
    const http::Client client(client_options());
    Release release = ORL_TRY(fetch_latest_release(client));

    const std::string asset = asset_name();
    Result<http::Response> list = client.get(release_url(release.tag, k_ytdlp_checksum_list));
    if (!list) return unverified(std::move(list).error().message());
    const std::optional<std::string> expected = checksum_for(list->body, asset);
    if (!expected)
        return unverified(fmt::format("{} of release {} lists no {}", k_ytdlp_checksum_list, release.tag, asset));
    const std::string actual = sha256_hex(release.binary);
    // A comparison of text, which needs both digests in the same case; checksum_for() returns the
    // listed one in lower case.
    if (actual != *expected) {
        return unverified(fmt::format("SHA-256 of {} is {}, the release lists {}", asset, actual, *expected));
    }
    // A member of a local object is not moved implicitly on return, so without std::move the whole
    // binary would be copied.
    return std::move(release.binary);
}

Result<void> write_executable(const fs::path& file, std::string_view bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0755);
    if (fd < 0) return Error(os_error_text(errno));
    process::UniqueFd owner(fd);
    if (Result<void> written = file_ops::write_all(owner.get(), bytes); !written) return written;
    // The creation mode is cut by the umask, and a file left from before keeps its old mode.
    if (::fchmod(owner.get(), 0755) != 0) return Error(os_error_text(errno));
    // Closed before the caller renames and runs it, because Linux refuses to execute a file that
    // is still open for writing.
    if (::close(owner.release()) != 0 && errno != EINTR) return Error(os_error_text(errno));
    return {};
}

}  // namespace

// A modification time in the future counts as fresh. The age is cut to whole seconds and must
// exceed the limit: with a limit of 100 s, an age of 100.9 s is still fresh and 101 s is stale.
bool is_ytdlp_stale(SysTime modified, SysTime now) {
    if (now < modified) return false;
    return std::chrono::duration_cast<std::chrono::seconds>(now - modified) > k_ytdlp_stale_after;
}

// "/x/releases/download/v1/a.bin" gives "v1". An empty tag, or one with no "/" after it, gives
// none.
std::optional<std::string> release_tag_from_location(std::string_view location) {
    const std::size_t marker = location.find(k_download_marker);
    if (marker == std::string_view::npos) return std::nullopt;
    const std::string_view rest = location.substr(marker + k_download_marker.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos || slash == 0) return std::nullopt;
    const std::string_view tag = rest.substr(0, slash);
    for (const char c : tag) {
        if (!is_tag_char(c)) return std::nullopt;
    }
    // Both pass the character check, but in an address they would be steps within the path instead
    // of a name.
    if (tag == "." || tag == "..") return std::nullopt;
    return std::string(tag);
}

// Reads lines of a digest, blanks and a file name, as sha256sum writes them. The first line that
// names the asset decides: if its digest has a character that is not hexadecimal, the result is
// none and later lines are not tried.
std::optional<std::string> checksum_for(std::string_view list, std::string_view asset) {
    while (!list.empty()) {
        const std::size_t end = list.find('\n');
        std::string_view line = list.substr(0, end);
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        const std::size_t space = line.find_first_of(" \t");
        // A SHA-256 digest has 64 hexadecimal digits. Empty lines and lines without a blank give
        // npos here and are skipped as well.
        if (space != 64) continue;
        std::string_view name = line.substr(space);
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
        if (!name.empty() && name.front() == '*') name.remove_prefix(1);  // sha256sum's binary-mode mark
        if (name != asset) continue;

        std::string digest;
        for (const char c : line.substr(0, 64)) {
            const char l = lower(c);
            if (!((l >= '0' && l <= '9') || (l >= 'a' && l <= 'f'))) return std::nullopt;
            digest += l;
        }
        return digest;
    }
    return std::nullopt;
}

Result<fs::path> ytdlp_executable_path() {
    Result<fs::path> folder = app_env::local_data_folder();
    if (!folder) return std::move(folder).error().context("Can't get data directory");
    return *folder / "yt-dlp";
}

Result<fs::path> ensure_ytdlp(const NowSource& now) {
    // One caller at a time: a second refresh would truncate the staged copy that the first is about to move into
    // place and run. A caller that waited finds the copy fresh and fetches nothing.
    static std::mutex refreshing;
    // Tried without blocking first, just so that a wait can be logged.
    std::unique_lock lock(refreshing, std::try_to_lock);
    if (!lock.owns_lock()) {
        logging::debug(k_ytdlp_target, "waiting for another yt-dlp refresh to finish");
        lock.lock();
    }
    Result<fs::path> exe = ytdlp_executable_path();
    if (!exe) return exe;
    std::error_code ec;
    fs::create_directories(exe->parent_path(), ec);
    if (ec) return Error(os_error_text(ec));

    // The call on the left fills `ec` before it is tested; a lookup that fails counts as missing
    // and leads to a download.
    const bool present = fs::symlink_status(*exe, ec).type() != fs::file_type::not_found && !ec;
    if (present) {
        const fs::file_time_type modified = fs::last_write_time(*exe, ec);
        // Unknown age counts as fresh: the copy is there and may well work.
        if (ec || !is_ytdlp_stale(std::chrono::file_clock::to_sys(modified), now())) return exe;
    }
    logging::info(k_ytdlp_target, fmt::format("downloading latest yt-dlp ({})", present ? "stale" : "missing"));

    Result<std::string> binary = fetch_verified_binary();
    if (!binary) {
        // With no earlier copy to fall back on, the failed fetch is the caller's error.
        if (!present) return std::move(binary).error();
        logging::warn(k_ytdlp_target, fmt::format("could not refresh yt-dlp ({}); keeping the existing binary",
                                                  binary.error().message()));
        return exe;
    }
    // In the same folder as the target, so the rename stays on one file system. A staging file
    // left by a failed attempt is truncated by the next one.
    const fs::path staging = exe->string() + ".download";
    if (Result<void> written = write_executable(staging, *binary); !written) {
        return std::move(written).error().context("Failed to write yt-dlp binary");
    }
    // rename() replaces the old copy in one step, so a run starting meanwhile finds one or the other.
    fs::rename(staging, *exe, ec);
    if (ec) return Error(os_error_text(ec)).context("Failed to move yt-dlp binary into place");
    return exe;
}

Result<std::string> latest_ytdlp_version() {
    const http::Client client(client_options());
    const std::string url = fmt::format("{}/repos{}/releases/latest",
                                        app_env::read_setting("ORLAVINTH_CODE_HOST_API_ORIGIN"), k_repository);
    http::Response answer = ORL_TRY(client.get(url));
    nlohmann::ordered_json body = ORL_TRY(http::json_body(answer));
    if (body.is_object()) {
        const auto tag = body.find("tag_name");
        // The type is checked first because get() throws on a value that is not a string; other
        // shapes of the answer end in the error below.
        if (tag != body.end() && tag->is_string()) return tag->get<std::string>();
    }
    return Error("missing tag_name in latest release response");
}

}  // namespace orlavinth::downloads
