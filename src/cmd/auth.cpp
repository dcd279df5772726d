#include "cmd/auth.hpp"

#include <string>

namespace orlavinth::cmd::auth {

std::vector<CommandEntry> commands() {
    using Text = std::string;
    // The sign-in state is reached through the application handle, not as an argument.
    return {
        command("begin_sign_in", Kind::sync).args(optional<Text>("provider")).run(not_available),
        command("complete_sign_in", Kind::async).args(required<Text>("callbackUrl")).run(not_available),
        command("sign_in_with_password", Kind::async)
            .args(required<Text>("email"), required<Text>("password"))
            .run(not_available),
        command("send_email_code", Kind::async).args(required<Text>("email")).run(not_available),
        command("verify_email_code", Kind::async)
            .args(required<Text>("email"), required<Text>("code"))
            .run(not_available),
        command("sign_out", Kind::sync).run(not_available),
        command("account_status", Kind::sync).run(not_available),
    };
}

}  // namespace orlavinth::cmd::auth
