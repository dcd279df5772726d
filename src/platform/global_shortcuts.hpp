// The global-shortcut facility: key combinations that reach us whichever program has the focus. It parses
// accelerator texts ("Control+Shift+KeyV"), registers them with the desktop and calls a handler per press and
// release. The dictation hot keys use it, and so will the front end's global-shortcut plug-in.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace orlavinth::platform {

enum class Modifier : std::uint8_t { alt = 1, control = 2, shift = 4, super = 8 };

class ModifierSet {
public:
    constexpr ModifierSet() = default;
    constexpr ModifierSet(std::initializer_list<Modifier> modifiers) {
        for (Modifier m : modifiers) add(m);
    }
    constexpr void add(Modifier m) { m_bits = static_cast<std::uint8_t>(m_bits | static_cast<std::uint8_t>(m)); }
    constexpr bool has(Modifier m) const { return (m_bits & static_cast<std::uint8_t>(m)) != 0; }
    constexpr std::uint8_t bits() const { return m_bits; }
    bool operator==(const ModifierSet&) const = default;

private:
    std::uint8_t m_bits = 0;
};

// Key codes named as the web's KeyboardEvent.code. Letters, digits, function keys and keypad digits are
// contiguous ranges (key_a + 21 is KeyV); the rest are named one by one.
enum class Key : std::uint16_t {
    key_a = 0,
    key_z = 25,
    digit_0 = 26,
    digit_9 = 35,
    f1 = 36,
    f24 = 59,
    numpad_0 = 60,
    numpad_9 = 69,
    space,
    enter,
    tab,
    escape,
    backspace,
    del,
    insert,
    home,
    end,
    page_up,
    page_down,
    arrow_up,
    arrow_down,
    arrow_left,
    arrow_right,
    minus,
    equal,
    bracket_left,
    bracket_right,
    backslash,
    semicolon,
    quote,
    backquote,
    comma,
    period,
    slash,
    numpad_add,
    numpad_subtract,
    numpad_multiply,
    numpad_divide,
    numpad_decimal,
    numpad_enter,
    print_screen,
    scroll_lock,
    pause,
    context_menu,
    audio_volume_up,
    audio_volume_down,
    audio_volume_mute,
    media_play_pause,
    media_stop,
    media_track_next,
    media_track_previous,
};

// A parsed combination: modifiers and one key.
struct Shortcut {
    ModifierSet modifiers;
    Key key = Key::space;

    // The number the facility knows this combination by; equal combinations have equal ids.
    std::uint32_t id() const;
    // Canonical accelerator text: "Control+Alt+Shift+Super" as present, then the key's code name ("KeyV").
    std::string text() const;
    bool operator==(const Shortcut&) const = default;
};

// Pieces separated by "+", each trimmed of white space (an empty piece is an error) and compared without
// regard to case: modifiers first (Alt or Option; Control or Ctrl; Shift; Super, Cmd or Command; CmdOrCtrl,
// CmdOrControl, CommandOrCtrl and CommandOrControl mean Control), then exactly one key: a code name such as
// KeyV, Digit7, F5, ArrowUp, or an alias such as V, 7, Up, Esc. Any thread.
Result<Shortcut> parse_shortcut(std::string_view text);

enum class ShortcutState { pressed, released };

// Called once per press and once per release; a key held down gives one press however long it repeats.
using ShortcutHandler = std::function<void(const Shortcut&, ShortcutState)>;

// Main thread only, handlers included: the facility reads its events from the main loop.
class GlobalShortcuts {
public:
    virtual ~GlobalShortcuts() = default;

    // Fails when the combination is already registered here, when another program holds it ("taken"), or when
    // the desktop cannot be reached. The handler is kept only when the registration succeeded.
    virtual Result<void> register_shortcut(const Shortcut& shortcut, ShortcutHandler handler) = 0;
    // Fails when the combination is not registered here.
    virtual Result<void> unregister_shortcut(const Shortcut& shortcut) = 0;
    virtual bool is_registered(const Shortcut& shortcut) const = 0;

    // The same by accelerator text, for the front end's plug-in.
    Result<void> register_accelerator(std::string_view accelerator, ShortcutHandler handler);
    Result<void> unregister_accelerator(std::string_view accelerator);
    // False for a text that does not parse.
    bool is_accelerator_registered(std::string_view accelerator) const;
};

// The desktop's facility for the whole process; it connects on first use and retries on the next call when
// that failed. Main thread only.
GlobalShortcuts& desktop_global_shortcuts();

}  // namespace orlavinth::platform
