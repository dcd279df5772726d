#include "cmd/dictation.hpp"

#include <cstdint>

namespace orlavinth::cmd::dictation {

std::vector<CommandEntry> commands() {
    return {
        // Hot keys.
        command("set_dictation_hotkey", Kind::async).args(required<DictationReq>("req")).run(not_available),
        command("set_rewrite_hotkey", Kind::async).args(required<DictationReq>("req")).run(not_available),
        // Keyboard injection and the selected text; sync, so they run on the main thread.
        command("type_text", Kind::sync).args(required<std::string>("text")).run(not_available),
        command("delete_chars", Kind::sync).args(required<std::uint32_t>("count")).run(not_available),
        command("get_selected_text", Kind::sync).run(not_available),
        command("get_foreground_app", Kind::sync).run(not_available),
    };
}

}  // namespace orlavinth::cmd::dictation
