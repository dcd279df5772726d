#include "cmd/dictation.hpp"

#include <cstdint>
#include <thread>

#include "platform/call_on_main.hpp"
#include "platform/clipboard.hpp"
#include "platform/event_wait.hpp"
#include "platform/foreground_app.hpp"
#include "platform/global_shortcuts.hpp"
#include "platform/keyboard.hpp"
#include "shell/hotkeys.hpp"
#include "shell/typing.hpp"

namespace orlavinth::cmd::dictation {
namespace {

shell::HotkeySlot& dictation_slot() {
    static shell::HotkeySlot slot;
    return slot;
}

shell::HotkeySlot& rewrite_slot() {
    static shell::HotkeySlot slot;
    return slot;
}

// The facility lives on the main thread: the hot-key commands hand it their work there and wait.
shell::HotkeyFacility main_thread_facility(const platform::AppHandle& app) {
    return [&app](const std::function<Result<void>(platform::GlobalShortcuts&)>& work) {
        return platform::call_on_main(app.main_loop(), [&work] { return work(platform::desktop_global_shortcuts()); });
    };
}

Result<void> set_dictation_hotkey(const Call& call, const DictationReq& req) {
    return shell::register_hotkey(main_thread_facility(call.app), call.app.events(), req.hotkey, dictation_slot(),
                                  "dictation:toggle");
}

Result<void> set_rewrite_hotkey(const Call& call, const DictationReq& req) {
    return shell::register_hotkey(main_thread_facility(call.app), call.app.events(), req.hotkey, rewrite_slot(),
                                  "rewrite:toggle");
}

// Sync commands run on the main thread. Their fixed pauses hold it, as the keyboard commands always have; the
// waits for another program (its copy, its reading of our key map) keep the main loop serving meanwhile.
shell::KeyboardActions keyboard_actions() {
    return shell::KeyboardActions(
        platform::desktop_keyboard(), platform::desktop_clipboard(),
        shell::TypingWaits{[](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); },
                           [](std::chrono::milliseconds d) { platform::wait_handling_events(d); }});
}

Result<void> type_text(const Call&, const std::string& text) {
    return keyboard_actions().type_text(text);
}

Result<void> delete_chars(const Call&, std::uint32_t count) {
    return keyboard_actions().delete_chars(count);
}

Result<std::string> get_selected_text(const Call&) {
    return keyboard_actions().selected_text();
}

Result<std::string> get_foreground_app(const Call&) {
    return platform::foreground_program_name();
}

}  // namespace

std::vector<CommandEntry> commands() {
    return {
        // Hot keys.
        command("set_dictation_hotkey", Kind::async).args(required<DictationReq>("req")).run(set_dictation_hotkey),
        command("set_rewrite_hotkey", Kind::async).args(required<DictationReq>("req")).run(set_rewrite_hotkey),
        // Keyboard injection and the selected text; sync, so they run on the main thread.
        command("type_text", Kind::sync).args(required<std::string>("text")).run(type_text),
        command("delete_chars", Kind::sync).args(required<std::uint32_t>("count")).run(delete_chars),
        command("get_selected_text", Kind::sync).run(get_selected_text),
        command("get_foreground_app", Kind::sync).run(get_foreground_app),
    };
}

}  // namespace orlavinth::cmd::dictation
