// The credential store held in memory, with switches for the store's two ways to fail.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/credential_store.hpp"

namespace orlavinth::test {

// Entries hand reads and writes through to one shared map, so a secret written through one entry
// is seen by the next entry for the same id. Failures are simulated at two points: obtaining an
// entry, and writing through it.
class MemoryCredentialStore final : public platform::CredentialStore {
public:
    // Writes that succeed leave these here, keyed "service/user".
    std::map<std::string, std::string> secrets;
    bool unreachable = false;  // the store cannot be reached at all
    bool write_fails = false;  // reachable, but writes fail
    // Guards the map, not the two switches, which a test sets between calls.
    std::mutex mutex;

    // Looks straight into the map, so a test can see what is stored even while the store is set
    // unreachable.
    std::optional<std::string> secret(const platform::CredentialId& id) {
        const std::lock_guard lock(mutex);
        const auto it = secrets.find(key(id));
        return it == secrets.end() ? std::nullopt : std::optional<std::string>(it->second);
    }

    Result<std::unique_ptr<platform::CredentialEntry>> entry(const platform::CredentialId& id) override {
        // Checked only here: an entry obtained earlier keeps working after the switch is set.
        if (unreachable) return Error(std::string(platform::k_store_unreachable) + ": no keyring in this test");
        return std::unique_ptr<platform::CredentialEntry>(std::make_unique<Entry>(*this, key(id)));
    }

private:
    // For example "Orlavinth/supabase-refresh-token".
    static std::string key(const platform::CredentialId& id) { return id.service + "/" + id.user; }

    // Holds a reference to the store, which must outlive its entries.
    class Entry final : public platform::CredentialEntry {
    public:
        Entry(MemoryCredentialStore& store, std::string key) : m_store(store), m_key(std::move(key)) {}
        Result<std::optional<std::string>> read() override {
            const std::lock_guard lock(m_store.mutex);
            const auto it = m_store.secrets.find(m_key);
            // A missing secret is a successful read of nothing, not an error.
            if (it == m_store.secrets.end()) return std::optional<std::string>();
            return std::optional<std::string>(it->second);
        }
        Result<void> write(std::string_view secret) override {
            if (m_store.write_fails) return Error(std::string(platform::k_store_failure) + ": writes refused");
            const std::lock_guard lock(m_store.mutex);
            m_store.secrets[m_key] = std::string(secret);
            return {};
        }
        Result<void> remove() override {
            const std::lock_guard lock(m_store.mutex);
            // Removing an absent secret succeeds too, and write_fails does not affect removal.
            m_store.secrets.erase(m_key);
            return {};
        }

    private:
        MemoryCredentialStore& m_store;
        std::string m_key;
    };
};

}  // namespace orlavinth::test
