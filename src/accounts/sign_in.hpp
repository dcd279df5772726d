// The sign-in flows: by the browser with a proof key (returning by the deep link), by an e-mailed code, by
// e-mail and password. Each ends with the session's refresh token in the credential store; the pending browser or
// e-mail sign-in that links a start to its completion lives only in memory.
// Any thread; the pending sign-in's lock is held only to replace or take it, never across a request.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/account_service.hpp"
#include "accounts/auth_state.hpp"
#include "base/error.hpp"
#include "platform/credential_store.hpp"

namespace orlavinth::accounts {

// Seconds since 1970-01-01 UTC; 0 for a clock set before then.
using Clock = std::function<std::int64_t()>;
std::int64_t system_seconds();

// The longest time from the start of a browser or e-mailed sign-in to its completion.
inline constexpr std::int64_t k_sign_in_limit_seconds = 600;
inline constexpr std::string_view k_default_provider = "google";

struct SignIn {
    accounts::AuthState& pending;
    platform::CredentialStore& store;
    Clock clock = system_seconds;
};

// The address to open in the browser; remembers the new proof key as the pending sign-in.
Result<std::string> begin_sign_in(SignIn& flow, const std::optional<std::string>& provider);
// Asks the service to e-mail a code and a link; remembers the new proof key whatever the outcome.
Result<void> send_email_code(SignIn& flow, std::string_view email);
Result<void> verify_email_code(SignIn& flow, std::string_view email, std::string_view code);
Result<void> sign_in_with_password(SignIn& flow, std::string_view email, std::string_view password);
// Exchanges the callback's code with the pending proof key, which is taken whatever the outcome.
Result<void> complete_sign_in(SignIn& flow, std::string_view callback_url);

// Trimmed of white space and lower-cased, both in the Unicode sense.
std::string normalised_email(std::string_view email);
// Every white space character removed, wherever it stands.
std::string without_white_space(std::string_view text);

}  // namespace orlavinth::accounts
