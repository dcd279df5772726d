/*
 * Turns text into press and release pairs for a keyboard to send, and words the errors; a bad
 * character anywhere discards the whole list.
 */
#include "platform/keyboard.hpp"

#include <glib.h>

#include <fmt/core.h>

namespace orlavinth::platform {

Result<std::vector<Keystroke>> keystrokes_for_text(std::string_view text) {
    std::vector<Keystroke> keystrokes;
    // An upper bound, since a character takes at least one byte: "é" reserves four places and uses
    // two.
    keystrokes.reserve(text.size() * 2);
    const char* p = text.data();
    const char* const end = text.data() + text.size();
    while (p < end) {
        // GLib reports a NUL byte as a malformed sequence: test for it first.
        if (*p == '\0') return invalid_input("the text contained a null byte");
        const gunichar c = g_utf8_get_char_validated(p, end - p);
        // GLib returns -2 for a sequence cut off by the end and -1 for other malformed bytes;
        // gunichar is unsigned, hence the casts.
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2))
            return invalid_input("the text is not valid UTF-8");
        if (c == '\t' || c == '\n') {
            const NamedKey key = c == '\t' ? NamedKey::tab : NamedKey::enter;
            keystrokes.push_back(Keystroke::named(key, KeyAction::press));
            keystrokes.push_back(Keystroke::named(key, KeyAction::release));
        } else {
            keystrokes.push_back(Keystroke::character(c, KeyAction::press));
            keystrokes.push_back(Keystroke::character(c, KeyAction::release));
        }
        // Steps by the length the lead byte implies, which is right only because the sequence was
        // validated above.
        p = g_utf8_next_char(p);
    }
    return keystrokes;
}

Error invalid_input(std::string_view detail) {
    return Error(fmt::format("you tried to simulate invalid input: ({})", detail));
}

Error simulation_failed(std::string_view detail) {
    return Error(fmt::format("simulating input failed: ({})", detail));
}

}  // namespace orlavinth::platform
