/*
 * Keeps the session as a single credential entry that loading, saving and signing out all reach
 * through refresh_token_entry. Refreshing reads the token, trades it at the service and writes
 * back the replacement, if one came.
 */
#include "accounts/session_store.hpp"

#include "base/logging.hpp"

namespace orlavinth::accounts {
namespace {

// The log target the session messages have always had, which log filters name.
constexpr std::string_view k_auth_target = "orlavinth::cmd::auth";

}  // namespace

// Changing either text would leave tokens stored under the old name unfound, and their users would
// appear signed out.
platform::CredentialId refresh_token_entry() {
    return {"Orlavinth", "supabase-refresh-token"};
}

std::optional<std::string> load_refresh_token(platform::CredentialStore& store) {
    auto entry = store.entry(refresh_token_entry());
    if (!entry) return std::nullopt;
    auto secret = (*entry)->read();
    if (!secret) return std::nullopt;
    return std::move(secret).value();
}

Result<void> save_refresh_token(platform::CredentialStore& store, std::string_view token) {
    auto entry = store.entry(refresh_token_entry());
    if (!entry) return Error("keychain unavailable: " + entry.error().message());
    if (auto written = (*entry)->write(token); !written)
        return Error("could not save to keychain: " + written.error().message());
    return {};
}

void sign_out(platform::CredentialStore& store) {
    auto entry = store.entry(refresh_token_entry());
    if (!entry) return;
    (void)(*entry)->remove();
}

// Being signed in means that a token can be read; whether the service still accepts it is not
// checked.
AccountStatus account_status(platform::CredentialStore& store) {
    return {load_refresh_token(store).has_value(), auth_config().ok()};
}

Json to_json(const AccountStatus& status) {
    Json out = Json::object();
    out["signed_in"] = status.signed_in;
    out["configured"] = status.configured;
    return out;
}

Result<TokenResponse> refresh_session(platform::CredentialStore& store) {
    const std::optional<std::string> stored = load_refresh_token(store);
    if (!stored) return Error("You are not signed in.");
    RequestBody body = RequestBody::object();
    body["refresh_token"] = *stored;
    TokenResponse tokens = ORL_TRY(token_request("refresh_token", body));
    // A reply without a new refresh token leaves the stored one in place. If saving fails, the
    // caller still receives the new tokens, but the store has not been given the replacement for
    // the next refresh.
    if (tokens.refresh_token) {
        if (auto saved = save_refresh_token(store, *tokens.refresh_token); !saved)
            logging::warn(k_auth_target, "could not persist rotated refresh token: " + saved.error().message());
    }
    return tokens;
}

}  // namespace orlavinth::accounts
