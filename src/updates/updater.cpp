/*
 * Takes an update from the feed to the running installation. check_for_update yields a
 * PendingUpdate; its download fetches the archive into a private folder and keeps it only once the
 * signature verifies; its install unpacks that archive beside the installation and swaps the two
 * folders. m_work and m_verified carry the state between the two steps under m_mutex, and install
 * fails unless a download succeeded before. The swapped-out copy stays on disk until
 * remove_replaced_copies deletes it.
 */
#include "updates/updater.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <utility>

#include <fmt/core.h>

#include "app_env/settings.hpp"
#include "base/logging.hpp"
#include "base/os_error.hpp"
#include "downloads/file_download.hpp"
#include "platform/app_config.hpp"
#include "platform/executable.hpp"
#include "platform/folder_swap.hpp"
#include "platform/private_temp.hpp"
#include "platform/relaunch.hpp"
#include "updates/minisign.hpp"
#include "updates/release_archive.hpp"

namespace orlavinth::updates {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view k_log = "orlavinth::updates";
// Set for the feed request only; the download request is given no timeout here.
constexpr std::chrono::seconds k_feed_timeout{30};

// Only one installation runs at a time in this process.
std::mutex& install_mutex() {
    static std::mutex m;
    return m;
}

// A folder made afresh from a template ending in XXXXXX; removed again unless released.
class FreshFolder {
public:
    // mkdtemp writes the chosen name over the X characters in place, hence the mutable copy of the
    // pattern.
    static Result<FreshFolder> make(const fs::path& pattern) {
        std::string text = pattern.string();
        if (::mkdtemp(text.data()) == nullptr) return Error(os_error_text(errno));
        return FreshFolder(fs::path(text));
    }
    // Empties the source, so that only one of the two objects removes the folder.
    FreshFolder(FreshFolder&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}
    FreshFolder& operator=(FreshFolder&&) = delete;
    FreshFolder(const FreshFolder&) = delete;
    FreshFolder& operator=(const FreshFolder&) = delete;
    ~FreshFolder() {
        std::error_code ec;
        if (!m_path.empty()) fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }
    // Hands the folder to the caller: the destructor then finds an empty path and removes nothing.
    fs::path release() { return std::exchange(m_path, {}); }

private:
    explicit FreshFolder(fs::path path) : m_path(std::move(path)) {}
    fs::path m_path;
};

// The hidden name prefix of folders an update makes beside the installation.
std::string sibling_prefix(const fs::path& install) {
    // An installation in /opt/orlavinth gives ".orlavinth.update-". install and
    // remove_replaced_copies must agree on this name, or replaced copies are never found.
    return "." + install.filename().string() + ".update-";
}

// The package manager's folders, shared with other programs: swapping one would take those programs with it, even
// where this user may write there (root).
bool in_system_folder(const fs::path& folder) {
    static const std::array<fs::path, 5> k_system = {"/usr", "/bin", "/sbin", "/lib", "/lib64"};
    return std::ranges::any_of(k_system, [&](const fs::path& root) {
        // Compares whole path components: /usr/share/app lies under /usr because every component
        // of the root matches, while /usrlocal/app does not.
        return std::mismatch(root.begin(), root.end(), folder.begin(), folder.end()).first == root.end();
    });
}

}  // namespace

// A config that does not parse or an executable that cannot be found leaves its field at the
// default instead of failing here.
UpdaterSettings settings_from_build() {
    UpdaterSettings s;
    s.feed_url = app_env::read_setting("ORLAVINTH_UPDATE_FEED_URL");
    s.public_key = app_env::read_setting("ORLAVINTH_UPDATE_PUBLIC_KEY");
    if (auto config = platform::parse_app_config(platform::builtin_config_text())) s.current_version = config->version;
    if (auto exe = platform::current_executable()) s.executable = *exe;
    s.download_folder = platform::private_temp_folder();
    s.writable = platform::folder_writable;
    s.installed = [](const fs::path& exe) { platform::relaunch_from(exe); };
    return s;
}

PendingUpdate::PendingUpdate(UpdaterSettings settings, Offer offer)
    : m_settings(std::move(settings)), m_offer(std::move(offer)) {}

// m_work is set only after a verified download; the folder of a failed one has already gone with
// its FreshFolder.
PendingUpdate::~PendingUpdate() {
    if (m_work) {
        std::error_code ec;
        fs::remove_all(*m_work, ec);
    }
}

std::optional<std::string> PendingUpdate::install_note() const {
    const fs::path install = m_settings.executable.parent_path();
    // The parent must be writable as well, because the staging folder is made there and the swap
    // changes names in it. The empty test comes first and covers an unknown executable.
    if (install.empty() || in_system_folder(install) || !m_settings.writable(install) ||
        !m_settings.writable(install.parent_path()))
        return std::string(k_package_manager_note);
    return std::nullopt;
}

// An absent date or note is sent as null rather than as an empty string.
platform::Json PendingUpdate::metadata() const {
    const std::optional<std::string> note = install_note();
    return {{"currentVersion", m_settings.current_version},
            {"version", m_offer.version},
            {"date", m_offer.date.empty() ? platform::Json(nullptr) : platform::Json(m_offer.date)},
            {"body", m_offer.notes},
            {"rawJson", m_offer.raw},
            {"installNote", note ? platform::Json(*note) : platform::Json(nullptr)}};
}

Result<void> PendingUpdate::download(const platform::plugins::UpdateDownloadEvents& events) {
    // Held for the whole transfer, so an install called meanwhile waits for the download to
    // finish.
    const std::lock_guard lock(m_mutex);
    return download_locked(events);
}

Result<void> PendingUpdate::download_locked(const platform::plugins::UpdateDownloadEvents& events) {
    if (auto note = install_note()) return Error(*note);
    // Checked before the transfer: a key that cannot be read makes the download pointless.
    const PublicKey key = ORL_TRY(parse_public_key(m_settings.public_key));
    const Signature signature = ORL_TRY(parse_signature(m_offer.signature));

    // A repeated download starts over. m_verified points into this folder, so it is cleared with
    // it, and a failure further down leaves nothing to install.
    if (m_work) {
        std::error_code ec;
        fs::remove_all(*m_work, ec);
        m_work.reset();
        m_verified.reset();
    }
    FreshFolder work = ORL_TRY(FreshFolder::make(m_settings.download_folder / "orlavinth-updater-XXXXXX")
                                   .context("Failed to make a folder for the download"));
    const fs::path archive = work.path() / "release.tar.gz";

    bool started = false;
    std::uint64_t reported = 0;
    downloads::StreamRequest request;
    request.url = m_offer.url;
    request.file = archive;
    request.creation = downloads::FileCreation::exclusive;
    request.user_agent = "orlavinth-app";
    // `received` is a running total, while the progress event wants the increase: totals of 100,
    // 250 and 250 report 100, then 150, then nothing. A total of 0 means that the size is unknown.
    request.on_progress = [&](std::uint64_t received, std::uint64_t total) {
        if (!started) {
            started = true;
            if (events.started) events.started(total != 0 ? std::optional<std::uint64_t>(total) : std::nullopt);
        }
        if (received > reported) {
            if (events.progress) events.progress(received - reported);
            reported = received;
        }
    };
    const downloads::StreamOutcome outcome = downloads::stream_to_file(request);
    if (outcome.state != downloads::StreamState::complete) {
        const std::string cause = outcome.error ? outcome.error->message() : "it was stopped";
        return Error(fmt::format("Failed to download the update: {}", cause));
    }
    // A transfer that completes without a progress call still gets its one started event.
    if (!started && events.started) events.started(std::nullopt);

    // On a mismatch the return destroys `work`, and the refused archive is deleted with it.
    if (auto verified = verify_file(archive, signature, key); !verified) {
        logging::warn(k_log, "refusing the downloaded update", {{"reason", verified.error().message()}});
        return verified;
    }
    // Only now does the folder outlive this call. `archive` stays valid because release gives up
    // ownership without moving anything on disk.
    m_work = work.release();
    m_verified = archive;
    return {};
}

Result<void> PendingUpdate::install() {
    const std::lock_guard lock(m_mutex);
    // Asked again, since permissions may have changed after the download.
    if (auto note = install_note()) return Error(*note);
    if (!m_verified) return Error("The update has not been downloaded yet");
    // Taken after m_mutex; keep that order wherever both are needed, or two threads can deadlock.
    const std::lock_guard installing(install_mutex());

    const fs::path install = m_settings.executable.parent_path();
    const fs::path exe_name = m_settings.executable.filename();
    // Lies beside the installation under the shared prefix, so that the old copy, which takes over
    // this name in the swap, can be found and removed later.
    FreshFolder staging = ORL_TRY(FreshFolder::make(install.parent_path() / (sibling_prefix(install) + "XXXXXX"))
                                      .context("Failed to make a folder for the new version"));
    if (auto unpacked = unpack_release(*m_verified, staging.path()); !unpacked) {
        logging::warn(k_log, "refusing the update archive", {{"reason", unpacked.error().chain()}});
        return unpacked;
    }
    std::error_code ec;
    // symlink_status does not follow links, so a link under the program's name does not pass as a
    // regular file.
    const fs::file_status exe_status = fs::symlink_status(staging.path() / exe_name, ec);
    if (ec || !fs::is_regular_file(exe_status) || (exe_status.permissions() & fs::perms::owner_exec) == fs::perms::none)
        return Error(fmt::format("The update does not contain the program {}", exe_name.string()));
    // mkdtemp made it private; the new copy gets the permissions the installation had.
    struct stat info {};
    // The mask drops the file-type bits that st_mode also holds. If stat fails, the folder keeps
    // the private mode from mkdtemp and the install goes on.
    if (::stat(install.c_str(), &info) == 0) (void)::chmod(staging.path().c_str(), info.st_mode & 07777);

    // Up to here the installation is untouched, and every error return removes the staging folder.
    // After the swap that folder is the old copy, so it must be released before `staging` is
    // destroyed.
    if (auto swapped = platform::exchange_paths(staging.path(), install); !swapped)
        return std::move(swapped).error().context("Failed to put the new version in place");
    // The staging name now holds the replaced copy, which the running program still uses until it ends.
    (void)staging.release();
    m_verified.reset();  // installed once: a second install would swap the old copy back in
    logging::info(k_log, "update installed", {{"version", m_offer.version}});
    // Runs with both locks still held; the path passed now leads to the new copy.
    if (m_settings.installed) m_settings.installed(install / exe_name);
    return {};
}

// A null pointer in a successful result means that the feed has nothing newer. Key and version are
// checked before any request is sent.
Result<std::shared_ptr<PendingUpdate>> check_for_update(UpdaterSettings settings) {
    if (settings.feed_url.empty() || settings.public_key.empty()) return Error(std::string(k_not_configured));
    // The result is dropped: this only makes an unreadable key fail now, and download_locked
    // parses it again.
    ORL_TRY(parse_public_key(settings.public_key));
    const std::optional<Version> current = parse_version(settings.current_version);
    if (!current)
        return Error(fmt::format("This build's version \"{}\" is not a version number", settings.current_version));

    http::Options options = settings.client.defaults();
    options.timeout = k_feed_timeout;
    options.user_agent = "orlavinth-app";
    options.status = http::StatusPolicy::error_for_status;
    http::Request request = http::Request::get(settings.feed_url);
    request.headers.push_back({"Accept", "application/json"});
    const http::Response response =
        ORL_TRY(settings.client.send(request, options).context("Could not reach the update feed"));
    std::optional<Offer> offer = ORL_TRY(read_feed(response.body, *current, settings.platform));
    if (!offer) return std::shared_ptr<PendingUpdate>();
    return std::make_shared<PendingUpdate>(std::move(settings), std::move(*offer));
}

// Deletes every folder beside the installation that has the shared prefix. It takes no lock, and
// the staging folder of an install in progress matches too, so call it only when none is running.
void remove_replaced_copies(const fs::path& executable) {
    const fs::path install = executable.parent_path();
    // The root folder is its own parent and has no siblings to search.
    if (install.empty() || install.parent_path() == install) return;
    const std::string prefix = sibling_prefix(install);
    std::error_code ec;
    for (fs::directory_iterator it(install.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // is_directory follows links, so a link to a folder has to be excluded separately.
        if (!name.starts_with(prefix) || !it->is_directory(ec) || it->is_symlink(ec)) continue;
        std::error_code removed;
        // One copy that cannot be removed is logged, and the search goes on with the next.
        fs::remove_all(it->path(), removed);
        if (removed) logging::warn(k_log, "cannot remove a replaced copy", {{"path", it->path().string()}});
    }
}

}  // namespace orlavinth::updates
