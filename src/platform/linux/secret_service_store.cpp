// The credential store over the desktop's Secret Service (libsecret). Entries carry the attributes `service` and
// `user`; secrets are UTF-8 text. Nothing here asks the service for a prompt: a locked keyring, or none at all,
// is reported at once, since no window of ours could answer a prompt and a sign-in must not wait on one forever.
#include <libsecret/secret.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "base/utf8_text.hpp"
#include "platform/credential_store.hpp"
#include "platform/linux/gobject.hpp"

namespace orlavinth::platform {
namespace {

// Built on first use and kept for the life of the process, so the returned pointer stays valid for
// every call that takes it.
const SecretSchema* credential_schema() {
    static const SecretSchema schema = [] {
        SecretSchema s;
        // The attribute list ends at the first entry without a name; zeroing provides that entry
        // after the two set below.
        std::memset(&s, 0, sizeof s);
        s.name = "com.orlavinth.app.Credential";
        // Entries made by other tools (secret-tool) with the same attributes count as ours.
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        // These names must stay equal to the keys in attributes_of, or searches and new items
        // would no longer fit the schema.
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

struct HashTableDeleter {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableDeleter>;

// Drops the reference held on each item as well as the list nodes. An empty result is a null list,
// for which unique_ptr does not call this.
struct ItemListDeleter {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemListDeleter>;

struct SecretValueDeleter {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueDeleter>;

// Needs a non-null error. A locked keyring and D-Bus, I/O or spawn errors mean the store could not
// be reached; other libsecret errors count as failures of the store itself.
bool is_unreachable(const GError* error) {
    if (error->domain == SECRET_ERROR) return error->code == SECRET_ERROR_IS_LOCKED;
    return error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR || error->domain == G_SPAWN_ERROR;
}

// Takes ownership of the raw error and frees it on return, after its message has been copied.
// Callers must not use the pointer afterwards.
Error store_error(GError* raw) {
    const gtk::GErrorPtr error(raw);
    if (!error) return Error(std::string(k_store_failure) + ": unknown error");
    const std::string_view kind = is_unreachable(error.get()) ? k_store_unreachable : k_store_failure;
    return Error(std::string(kind) + ": " + error->message);
}

Error unreachable(std::string_view why) {
    return Error(std::string(k_store_unreachable) + ": " + std::string(why));
}

// Holds the service and the identity, but no items: read and remove search afresh, so they see
// changes made by other programs.
class SecretServiceEntry final : public CredentialEntry {
public:
    SecretServiceEntry(gtk::GObjectPtr<SecretService> service, CredentialId id)
        : m_service(std::move(service)), m_id(std::move(id)) {}

    // The first unlocked item with a secret wins. With two matches, the first locked and the
    // second open, the second is returned; the lock is reported only when nothing was readable. No
    // match at all is success with an empty optional.
    Result<std::optional<std::string>> read() override {
        ItemList items = ORL_TRY(search());
        bool locked = false;
        for (GList* it = items.get(); it != nullptr; it = it->next) {
            auto* item = static_cast<SecretItem*>(it->data);
            if (secret_item_get_locked(item)) {
                locked = true;
                continue;
            }
            const SecretValuePtr value(secret_item_get_secret(item));
            if (!value) continue;
            gsize length = 0;
            const gchar* bytes = secret_value_get(value.get(), &length);
            // Built from the reported length, so zero bytes inside the secret are kept.
            std::string secret(bytes, length);
            if (!is_valid_utf8(secret)) return Error(std::string(k_store_failure) + ": the secret is not UTF-8 text");
            return std::optional<std::string>(std::move(secret));
        }
        if (locked) return unreachable("the keyring is locked");
        return std::optional<std::string>();
    }

    Result<void> write(std::string_view secret) override {
        GError* raw = nullptr;
        // Only a keyring that exists and is open: creating or unlocking one would prompt.
        const auto collection = gtk::GObjectPtr<SecretCollection>::adopt(secret_collection_for_alias_sync(
            m_service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
        // The error has to be tested before the null collection: null without an error means that
        // no keyring has the default alias.
        if (raw != nullptr) return store_error(raw);
        if (!collection) return unreachable("there is no default keyring");
        if (secret_collection_get_locked(collection.get())) return unreachable("the default keyring is locked");

        // The explicit length matters because a string_view need not end in a zero byte.
        const SecretValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
        const Attributes attributes = attributes_of(m_id);
        // User "anna" and service "mail" give the label "anna.mail". Lookups go by the attributes,
        // not by this text.
        const std::string label = m_id.user + "." + m_id.service;
        // REPLACE overwrites an item with the same attributes; without it, repeated writes would
        // pile up duplicates.
        const auto item = gtk::GObjectPtr<SecretItem>::adopt(
            secret_item_create_sync(collection.get(), credential_schema(), attributes.get(), label.c_str(), value.get(),
                                    SECRET_ITEM_CREATE_REPLACE, nullptr, &raw));
        if (!item) return store_error(raw);
        return {};
    }

    // Deletes every match, and finding none is success. It stops at the first locked item or
    // error, so of three matches with the second locked, the first is already gone when the call
    // fails.
    Result<void> remove() override {
        ItemList items = ORL_TRY(search());
        for (GList* it = items.get(); it != nullptr; it = it->next) {
            auto* item = static_cast<SecretItem*>(it->data);
            if (secret_item_get_locked(item)) return unreachable("the keyring is locked");
            GError* raw = nullptr;
            if (!secret_item_delete_sync(item, nullptr, &raw)) return store_error(raw);
        }
        return {};
    }

private:
    static Attributes attributes_of(const CredentialId& id) {
        // Created without free functions, so dropping the table leaves the literals and the
        // identity's strings alone.
        Attributes table(g_hash_table_new(g_str_hash, g_str_equal));
        // The table only points at the texts; `id` outlives every use of it.
        g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(id.service.c_str()));
        g_hash_table_insert(table.get(), const_cast<char*>("user"), const_cast<char*>(id.user.c_str()));
        return table;
    }

    // Every matching item, with the secrets of those that are unlocked; locked ones stay locked.
    Result<ItemList> search() {
        const Attributes attributes = attributes_of(m_id);
        GError* raw = nullptr;
        // ALL is needed because the default returns a single match, and LOAD_SECRETS fetches the
        // values that read takes from the items. Leaving out the unlock flag is what keeps the
        // search free of prompts.
        const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS);
        ItemList items(
            secret_service_search_sync(m_service.get(), credential_schema(), attributes.get(), flags, nullptr, &raw));
        // A null list is also the normal answer for no matches, so only the error pointer tells
        // failure.
        if (raw != nullptr) return store_error(raw);
        return items;
    }

    gtk::GObjectPtr<SecretService> m_service;
    CredentialId m_id;
};

class SecretServiceStore final : public CredentialStore {
public:
    // Opens the session for transferring secrets up front, so a missing service shows here rather
    // than at the first read. Whatever the error's domain, failure to get the service is reported
    // as unreachable.
    Result<std::unique_ptr<CredentialEntry>> entry(const CredentialId& id) override {
        GError* raw = nullptr;
        auto service =
            gtk::GObjectPtr<SecretService>::adopt(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
        if (!service) {
            if (raw == nullptr) return unreachable("the Secret Service is not available");
            const gtk::GErrorPtr error(raw);
            return unreachable(error->message);
        }
        if (raw != nullptr) g_error_free(raw);
        return std::unique_ptr<CredentialEntry>(std::make_unique<SecretServiceEntry>(std::move(service), id));
    }
};

}  // namespace

// The store has no state of its own, so all callers share one instance.
std::shared_ptr<CredentialStore> secret_service_store() {
    static const auto store = std::make_shared<SecretServiceStore>();
    return store;
}

}  // namespace orlavinth::platform
