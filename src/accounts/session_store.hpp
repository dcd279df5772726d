// The signed-in state: the session's refresh token in the system's credential store, never in our own files.
// A user counts as signed in exactly when a token is stored. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "accounts/account_service.hpp"
#include "base/error.hpp"
#include "base/json.hpp"
#include "platform/credential_store.hpp"

namespace orlavinth::accounts {

// The store's entry of the refresh token.
platform::CredentialId refresh_token_entry();

// The stored token; none on every failure (nothing stored, no store, a secret that is not text), silently.
std::optional<std::string> load_refresh_token(platform::CredentialStore& store);
// Creates or replaces the entry. Fails with "keychain unavailable: {}" when the store cannot be reached and
// "could not save to keychain: {}" when the write fails.
Result<void> save_refresh_token(platform::CredentialStore& store, std::string_view token);
// Deletes the entry; every failure is ignored.
void sign_out(platform::CredentialStore& store);

struct AccountStatus {
    bool signed_in = false;
    bool configured = false;
};
// Sends nothing to the service; never fails.
AccountStatus account_status(platform::CredentialStore& store);
Json to_json(const AccountStatus& status);

// Renews the session with the stored token and keeps the rotated one. A rotated token that cannot be stored is
// logged at WARN and the refresh still succeeds.
Result<TokenResponse> refresh_session(platform::CredentialStore& store);

}  // namespace orlavinth::accounts
