/*
 * Turns a user's combination text into a global shortcut that emits an event on press. Under the
 * slot's mutex the old binding is taken out, the text is normalized and parsed, and the result is
 * registered; the slot records it only once that succeeded, so an earlier return leaves the slot
 * empty. The press handler uses neither the slot nor its lock.
 */
#include "shell/hotkeys.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "base/logging.hpp"

namespace orlavinth::shell {
namespace {

constexpr std::string_view k_log = "orlavinth::hotkeys";

// Matching is case-sensitive: "ctrl" passes through as written, as "Shift" does, and
// parse_shortcut decides whether the word is valid.
std::string modifier_word(std::string_view piece) {
    for (std::string_view super : {"Win", "Cmd", "Meta", "Super", "Command"})
        if (piece == super) return "Super";
    if (piece == "Ctrl" || piece == "Control") return "Control";
    if (piece == "Alt" || piece == "Option") return "Alt";
    return std::string(piece);
}

// "k" gives 'k' - 'a' + 'A' = 'K', so "KeyK"; "7" gives "Digit7". Longer names such as "F5" stay
// as they are.
std::string key_word(std::string_view piece) {
    if (piece.size() == 1) {
        const char c = piece[0];
        if (c >= 'a' && c <= 'z') return std::string("Key") + static_cast<char>(c - 'a' + 'A');
        if (c >= 'A' && c <= 'Z') return std::string("Key") + c;
        if (c >= '0' && c <= '9') return std::string("Digit") + c;
    }
    return std::string(piece);
}

}  // namespace

std::string normalize_hotkey(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        // With no further "+", min turns npos into the end of the text, and start = size + 1 then
        // ends the loop. "Ctrl++k" yields "Ctrl" and "k", so "Control+KeyK".
        const std::size_t plus = std::min(text.find('+', start), text.size());
        if (plus > start) pieces.push_back(text.substr(start, plus - start));
        start = plus + 1;
    }
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) out += '+';
        out += i + 1 < pieces.size() ? modifier_word(pieces[i]) : key_word(pieces[i]);
    }
    return out;
}

Result<void> register_hotkey(const HotkeyFacility& facility, platform::EventBus& events, std::string_view text,
                             HotkeySlot& slot, const std::string& event) {
    // Held throughout: two calls for one kind racing each other could otherwise both register, and the slot
    // would then forget one binding that nothing could ever remove.
    const std::lock_guard lock(slot.m_mutex);
    if (const std::optional<platform::Shortcut> previous = std::exchange(slot.m_bound, std::nullopt)) {
        const Result<void> removed =
            facility([&](platform::GlobalShortcuts& shortcuts) { return shortcuts.unregister_shortcut(*previous); });
        if (!removed)
            logging::debug(k_log, "unregistering the previous hotkey failed", {{"error", removed.error().message()}});
    }

    const std::string normalized = normalize_hotkey(text);
    if (normalized.empty()) return {};
    Result<platform::Shortcut> shortcut = platform::parse_shortcut(normalized);
    if (!shortcut) return Error(fmt::format("Invalid hotkey '{}': {}", text, shortcut.error().message()));

    // The handler outlives this call, so it holds its own copy of the event name and a plain
    // pointer to the bus, which must live as long as the binding.
    platform::EventBus* bus = &events;
    platform::ShortcutHandler on_hotkey = [bus, event](const platform::Shortcut&, platform::ShortcutState state) {
        if (state != platform::ShortcutState::pressed) return;
        if (Result<void> sent = bus->emit(event, platform::Json()); !sent)
            logging::debug(k_log, "hotkey event not sent", {{"event", event}, {"error", sent.error().message()}});
    };
    // Capturing locals by reference works only because the facility waits for the work to finish
    // before it returns.
    Result<void> registered = facility(
        [&](platform::GlobalShortcuts& shortcuts) { return shortcuts.register_shortcut(*shortcut, on_hotkey); });
    if (!registered) return registered;
    // Only now: a slot that never held the binding must never remove it.
    slot.m_bound = *shortcut;
    logging::debug(k_log, "hotkey registered", {{"event", event}, {"shortcut", shortcut->text()}});
    return {};
}

}  // namespace orlavinth::shell
