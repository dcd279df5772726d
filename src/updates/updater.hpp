// Updates of a self-installed copy: the feed is asked for a newer version, its release archive is downloaded into
// the private temporary folder and checked against the configured public key before anything is unpacked, then
// unpacked into a new folder beside the installation, swapped with it in one rename, and the next relaunch starts
// the new copy. The replaced copy stays beside it under a hidden name until the next start removes it. A copy
// whose folder this user cannot change, or that lies in the system's shared folders (/usr, /bin, …), is a package
// manager's: it is offered the version but told to update through its package manager. Feed and key are settings with
// no built-in value: without both, nothing is fetched.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/http_client.hpp"
#include "platform/plugins/updater_plugin.hpp"
#include "updates/feed.hpp"

namespace orlavinth::updates {

inline constexpr std::string_view k_not_configured =
    "Updates are not configured in this build. Set ORLAVINTH_UPDATE_FEED_URL and ORLAVINTH_UPDATE_PUBLIC_KEY.";
inline constexpr std::string_view k_package_manager_note =
    "This copy of Orlavinth was installed by the system's package manager. Update it through the package manager.";

struct UpdaterSettings {
    std::string feed_url;
    std::string public_key;
    std::string current_version;
    std::filesystem::path executable;  // of the running copy; its folder is the installation
    std::filesystem::path download_folder;
    std::string platform = platform_key();
    std::function<bool(const std::filesystem::path&)> writable;  // whether this user may change a folder
    // Runs after a successful swap with the new executable's path (arranges the relaunch).
    std::function<void(const std::filesystem::path&)> installed;
    http::Client client;
};

// From the settings ORLAVINTH_UPDATE_FEED_URL and ORLAVINTH_UPDATE_PUBLIC_KEY, the built-in version, the running
// executable and the private temporary folder.
UpdaterSettings settings_from_build();

class PendingUpdate : public platform::plugins::AvailableUpdate {
public:
    PendingUpdate(UpdaterSettings settings, Offer offer);
    ~PendingUpdate() override;
    PendingUpdate(const PendingUpdate&) = delete;
    PendingUpdate& operator=(const PendingUpdate&) = delete;

    const Offer& offer() const { return m_offer; }
    // Why this copy cannot install it; none when it can.
    std::optional<std::string> install_note() const;

    platform::Json metadata() const override;
    Result<void> download(const platform::plugins::UpdateDownloadEvents& events) override;
    Result<void> install() override;

private:
    Result<void> download_locked(const platform::plugins::UpdateDownloadEvents& events);

    const UpdaterSettings m_settings;
    const Offer m_offer;
    std::mutex m_mutex;                               // one download or install at a time
    std::optional<std::filesystem::path> m_work;      // guarded by m_mutex; the download's own folder
    std::optional<std::filesystem::path> m_verified;  // guarded by m_mutex; the archive, once its signature held
};

// The newer version the feed offers, or null. Fails with k_not_configured, before anything is fetched, when the
// feed or the key is not set.
Result<std::shared_ptr<PendingUpdate>> check_for_update(UpdaterSettings settings);

// Removes the copies earlier updates replaced beside this executable's installation. Never fails; logs.
void remove_replaced_copies(const std::filesystem::path& executable);

}  // namespace orlavinth::updates
