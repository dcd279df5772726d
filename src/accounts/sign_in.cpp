/*
 * Runs the sign-in flows. The browser and e-mail starts make a proof key and put it in the shared
 * pending state; complete_sign_in takes it out again and trades it, with the code from the
 * callback, for tokens. A typed e-mail code or a password goes to the service directly and does
 * not use the pending state. The flows that receive tokens end in finish, which stores the refresh
 * token.
 */
#include "accounts/sign_in.hpp"

#include <glib.h>

#include <chrono>
#include <memory>

#include <fmt/core.h>

#include "accounts/callback_url.hpp"
#include "accounts/proof_key.hpp"
#include "accounts/session_store.hpp"
#include "base/http_client.hpp"
#include "base/logging.hpp"
#include "base/text_trim.hpp"

namespace orlavinth::accounts {
namespace {

constexpr std::string_view k_accounts_target = "orlavinth::accounts";

// Replaces an earlier pending sign-in, so only the latest start can be completed. The time is
// taken here, and the limit in complete_sign_in counts from it.
Result<void> remember(SignIn& flow, const ProofKey& key) {
    auto guard = flow.pending.lock();
    if (guard.poisoned()) return Error("auth state poisoned");
    guard->pending = accounts::PendingSignIn{key.verifier, flow.clock()};
    return {};
}

// Stores the session's refresh token; the access token is not kept.
Result<void> finish(SignIn& flow, const TokenResponse& tokens) {
    // The refresh token is what makes a session last, so a reply without one fails the sign-in
    // even if it carries an access token.
    if (!tokens.refresh_token) return Error("Sign-in did not return a refresh token; please try again.");
    ORL_TRY(save_refresh_token(flow.store, *tokens.refresh_token));
    logging::debug(k_accounts_target, "signed in");
    return {};
}

}  // namespace

std::int64_t system_seconds() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

std::string normalised_email(std::string_view email) {
    const std::string_view trimmed = trim_white_space(email);
    // GLib allocates the lowered text, so it must be released with g_free. The length is passed
    // because a view need not end in a null byte.
    const std::unique_ptr<gchar, decltype(&g_free)> lowered(
        g_utf8_strdown(trimmed.data(), static_cast<gssize>(trimmed.size())), &g_free);
    return lowered ? std::string(lowered.get()) : std::string(trimmed);
}

std::string without_white_space(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The first byte tells how many bytes the character has, so that a multi-byte space is
        // handed to trim_white_space whole: U+2003 begins with 0xE2 and takes three. A stray
        // continuation byte counts as one, and the next line keeps a cut-off last character within
        // the text.
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        length = std::min(length, text.size() - i);
        const std::string_view character = text.substr(i, length);
        if (!trim_white_space(character).empty()) out += character;
        i += length;
    }
    return out;
}

Result<std::string> begin_sign_in(SignIn& flow, const std::optional<std::string>& provider) {
    const AuthConfig config = ORL_TRY(auth_config());
    const ProofKey key = ORL_TRY(make_proof_key());
    // Stored before the address is returned, so the key is already there when the browser comes
    // back. A missing configuration or a failed random source returns earlier and leaves the
    // previous pending sign-in alone.
    ORL_TRY(remember(flow, key));
    const std::string chosen = provider.value_or(std::string(k_default_provider));
    logging::debug(k_accounts_target, "browser sign-in started", {{"provider", chosen}});
    return fmt::format("{}/auth/v1/authorize?provider={}&redirect_to={}&code_challenge={}&code_challenge_method=s256",
                       config.url, http::percent_encode(chosen), http::percent_encode(k_callback_address),
                       http::percent_encode(key.challenge));
}

Result<void> send_email_code(SignIn& flow, std::string_view email) {
    const AuthConfig config = ORL_TRY(auth_config());
    const std::string address = normalised_email(email);
    // A rough check in bytes: "a@b" is the shortest form that passes, "a@" is too short. An
    // address turned down here does not replace the pending sign-in.
    if (address.find('@') == std::string::npos || address.size() < 3)
        return Error("Please enter a valid email address.");
    const ProofKey key = ORL_TRY(make_proof_key());
    // Remembered before the request, so the link in the e-mail finds its key however soon it is
    // opened. If the request fails, the key stays pending.
    ORL_TRY(remember(flow, key));

    RequestBody body = RequestBody::object();
    body["code_challenge"] = key.challenge;
    body["code_challenge_method"] = "s256";
    body["create_user"] = true;
    body["email"] = address;
    ORL_TRY(request_accepted(config, "/auth/v1/otp?redirect_to=" + http::percent_encode(k_callback_address), body,
                             ErrorRule::auth_response));
    logging::debug(k_accounts_target, "sign-in e-mail requested");
    return {};
}

Result<void> verify_email_code(SignIn& flow, std::string_view email, std::string_view code) {
    const AuthConfig config = ORL_TRY(auth_config());
    const std::string address = normalised_email(email);
    // Spaces inside the code go too, so "123 456" is sent as "123456".
    const std::string token = without_white_space(code);
    if (token.empty()) return Error("Please enter the code from your email.");

    RequestBody body = RequestBody::object();
    body["email"] = address;
    body["token"] = token;
    body["type"] = "email";
    const TokenResponse tokens = ORL_TRY(request_tokens(config, "/auth/v1/verify", body, ErrorRule::auth_response));
    return finish(flow, tokens);
}

Result<void> sign_in_with_password(SignIn& flow, std::string_view email, std::string_view password) {
    const AuthConfig config = ORL_TRY(auth_config());
    const std::string address = normalised_email(email);
    // The password is sent exactly as given, since spaces may be part of it; only the address is
    // normalised.
    if (address.empty() || password.empty()) return Error("Enter your email and password.");

    RequestBody body = RequestBody::object();
    body["email"] = address;
    body["password"] = password;
    const TokenResponse tokens =
        ORL_TRY(request_tokens(config, "/auth/v1/token?grant_type=password", body, ErrorRule::auth_response));
    return finish(flow, tokens);
}

Result<void> complete_sign_in(SignIn& flow, std::string_view callback_url) {
    std::optional<accounts::PendingSignIn> taken;
    {
        // The inner block releases the lock before the request. Taking and clearing under one lock
        // means that two callbacks arriving together cannot both use the same key.
        auto guard = flow.pending.lock();
        if (guard.poisoned()) return Error("auth state poisoned");
        taken = std::exchange(guard->pending, std::nullopt);
    }
    if (!taken) return Error("No sign-in is in progress. Please try signing in again.");
    const std::int64_t now = flow.clock();
    // A clock set back since the start counts as no time passed. With the limit of 600, exactly
    // 600 seconds is still accepted and 601 is not.
    const std::int64_t elapsed = now > taken->started_at ? now - taken->started_at : 0;
    if (elapsed > k_sign_in_limit_seconds) return Error("That sign-in took too long. Please try again.");

    // The pending key is already gone at this point, so a malformed callback or a failed exchange
    // means starting the sign-in again.
    const std::string code = ORL_TRY(code_from_callback(callback_url));
    RequestBody body = RequestBody::object();
    body["auth_code"] = code;
    body["code_verifier"] = taken->code_verifier;
    const TokenResponse tokens = ORL_TRY(token_request("pkce", body));
    return finish(flow, tokens);
}

}  // namespace orlavinth::accounts
