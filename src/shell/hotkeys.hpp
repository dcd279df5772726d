// The dictation and rewrite hot keys: the user's combination text made into a shortcut, bound in a slot of
// its kind, and an event sent to every window when it is pressed.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "platform/events.hpp"
#include "platform/global_shortcuts.hpp"

namespace orlavinth::shell {

// Splits at "+" dropping empty pieces (pieces are not trimmed), renames the modifier words of every piece but
// the last by exact match (Win, Cmd, Meta, Super, Command -> Super; Ctrl, Control -> Control; Alt, Option -> Alt;
// Shift), writes a last piece that is one ASCII letter or digit as KeyX / DigitN, and joins with "+".
std::string normalize_hotkey(std::string_view text);

// Runs `work` against the global-shortcut facility on the thread that owns it, waits, and returns its outcome.
using HotkeyFacility = std::function<Result<void>(const std::function<Result<void>(platform::GlobalShortcuts&)>& work)>;

// The binding of one kind. It only ever holds a shortcut it registered itself, so it never unregisters one
// that another slot owns.
class HotkeySlot {
public:
    std::optional<platform::Shortcut> bound() const {
        const std::lock_guard lock(m_mutex);
        return m_bound;
    }

private:
    friend Result<void> register_hotkey(const HotkeyFacility&, platform::EventBus&, std::string_view, HotkeySlot&,
                                        const std::string&);
    mutable std::mutex m_mutex;
    std::optional<platform::Shortcut> m_bound;
};

// Replaces the slot's binding with `text`: the previous binding is removed first (failures ignored); an empty
// combination leaves the kind unbound and succeeds; an invalid one fails with "Invalid hotkey '{}': {}"; a
// refused registration fails with the facility's text. Each press sends `event` with a null payload to every
// window. Calls for one slot run one at a time. Any thread but the facility's.
Result<void> register_hotkey(const HotkeyFacility& facility, platform::EventBus& events, std::string_view text,
                             HotkeySlot& slot, const std::string& event);

}  // namespace orlavinth::shell
