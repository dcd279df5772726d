// The system's credential store: small secrets kept outside the application's own files, one per service and
// user name. Any thread; calls block for at most the store's own round trip and never wait for a prompt.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "platform/app_handle.hpp"

namespace orlavinth::platform {

struct CredentialId {
    std::string service;
    std::string user;
};

// One entry of the store. Failure messages read "Couldn't access platform secure storage: …" when the store is
// locked or cannot be reached, else "Platform secure storage failure: …".
class CredentialEntry {
public:
    virtual ~CredentialEntry() = default;
    // The stored secret; nullopt when there is none. A secret that is not valid UTF-8 is a failure.
    virtual Result<std::optional<std::string>> read() = 0;
    // Creates the entry or replaces its secret.
    virtual Result<void> write(std::string_view secret) = 0;
    // Removing an entry that does not exist succeeds.
    virtual Result<void> remove() = 0;
};

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // Reaches the store for one entry; fails when the store cannot be reached at all.
    virtual Result<std::unique_ptr<CredentialEntry>> entry(const CredentialId& id) = 0;
};

// The CredentialStore managed by the application when there is one (tests register theirs as
// std::shared_ptr<CredentialStore>), else the desktop's Secret Service.
std::shared_ptr<CredentialStore> credential_store(const AppHandle& app);
std::shared_ptr<CredentialStore> secret_service_store();

inline constexpr std::string_view k_store_unreachable = "Couldn't access platform secure storage";
inline constexpr std::string_view k_store_failure = "Platform secure storage failure";

}  // namespace orlavinth::platform
