#include "cmd/permissions.hpp"

namespace orlavinth::cmd::permissions {
namespace {

Result<void> open_system_audio_settings(const Call&) {
    return {};
}

// System audio needs no grant here, so the answer is always yes.
Result<bool> request_system_audio_permission(const Call&) {
    return true;
}

}  // namespace

std::vector<CommandEntry> commands() {
    return {
        command("open_system_audio_settings", Kind::async).run(open_system_audio_settings),
        command("request_system_audio_permission", Kind::async).run(request_system_audio_permission),
    };
}

}  // namespace orlavinth::cmd::permissions
