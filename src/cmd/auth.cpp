/*
 * Connects the account commands to the sign-in functions and turns their results into JSON
 * replies. The sign-in steps share one AuthState held by the application, so a flow begun by one
 * call can be completed by a later one; each call builds a short-lived SignIn over that state and
 * the credential store. Signing out and asking for the status need the credential store alone.
 */
#include "cmd/auth.hpp"

#include <memory>
#include <optional>
#include <string>

#include <fmt/core.h>

#include "accounts/auth_state.hpp"
#include "accounts/session_store.hpp"
#include "accounts/sign_in.hpp"
#include "platform/credential_store.hpp"

namespace orlavinth::cmd::auth {
namespace {

using Text = std::string;

// The pending sign-in is reached through the application handle, not as an argument the front end sends.
template <typename Run>
Result<Json> with_sign_in(const Call& call, Run run) {
    // Holding both shared pointers here keeps the state and the store alive while run works on
    // them.
    const std::shared_ptr<accounts::AuthState> pending = call.app.states().get<accounts::AuthState>();
    // Without a registered AuthState the command fails by name before the credential store is
    // opened.
    if (!pending) return Error(fmt::format("state not managed on command `{}`", call.command));
    const std::shared_ptr<platform::CredentialStore> store = platform::credential_store(call.app);
    // The flow refers to objects owned by this call, so run must finish with it before returning
    // and must not keep it.
    accounts::SignIn flow{*pending, *store};
    return run(flow);
}

// A step without a value of its own answers JSON null on success; an error is moved through
// unchanged.
Result<Json> null_on_success(Result<void> done) {
    if (!done) return std::move(done).error();
    return Json();
}

Result<Json> begin(const Call& call, const std::optional<Text>& provider) {
    // The return type is spelled out because the lambda can leave with an error from ORL_TRY or
    // with a Json, which differ in type.
    return with_sign_in(call, [&](accounts::SignIn& flow) -> Result<Json> {
        Text url = ORL_TRY(accounts::begin_sign_in(flow, provider));
        return Json(std::move(url));
    });
}

Result<Json> complete(const Call& call, const Text& callback_url) {
    return with_sign_in(
        call, [&](accounts::SignIn& flow) { return null_on_success(accounts::complete_sign_in(flow, callback_url)); });
}

Result<Json> password(const Call& call, const Text& email, const Text& secret) {
    return with_sign_in(call, [&](accounts::SignIn& flow) {
        return null_on_success(accounts::sign_in_with_password(flow, email, secret));
    });
}

Result<Json> send_code(const Call& call, const Text& email) {
    return with_sign_in(
        call, [&](accounts::SignIn& flow) { return null_on_success(accounts::send_email_code(flow, email)); });
}

Result<Json> verify_code(const Call& call, const Text& email, const Text& code) {
    return with_sign_in(
        call, [&](accounts::SignIn& flow) { return null_on_success(accounts::verify_email_code(flow, email, code)); });
}

// Does not go through with_sign_in, so it works even when no AuthState is registered. It has no
// failure reply.
Result<Json> sign_out(const Call& call) {
    accounts::sign_out(*platform::credential_store(call.app));
    return Json();
}

Result<Json> status(const Call& call) {
    return accounts::to_json(accounts::account_status(*platform::credential_store(call.app)));
}

}  // namespace

std::vector<CommandEntry> commands() {
    return {
        command("begin_sign_in", Kind::sync).args(optional<Text>("provider")).run(begin),
        command("complete_sign_in", Kind::async).args(required<Text>("callbackUrl")).run(complete),
        command("sign_in_with_password", Kind::async)
            .args(required<Text>("email"), required<Text>("password"))
            .run(password),
        command("send_email_code", Kind::async).args(required<Text>("email")).run(send_code),
        command("verify_email_code", Kind::async)
            .args(required<Text>("email"), required<Text>("code"))
            .run(verify_code),
        command("sign_out", Kind::sync).run(sign_out),
        command("account_status", Kind::sync).run(status),
    };
}

}  // namespace orlavinth::cmd::auth
