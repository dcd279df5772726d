// What dictation and rewrite do in the focused program: type text there, delete characters there, and fetch
// its selected text through a simulated copy, leaving the clipboard as it was.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.hpp"
#include "platform/clipboard.hpp"
#include "platform/keyboard.hpp"

namespace orlavinth::shell {

inline constexpr std::uint32_t k_max_backspaces = 500;

struct TypingWaits {
    platform::Wait hold;  // the thread stands still, and its main loop with it
    platform::Wait pump;  // the main loop keeps handling events meanwhile
};

// One call at a time per thread: a call made while another runs on the same thread (from inside one of its
// waits) fails rather than interleaving keystrokes or clipboard contents.
class KeyboardActions {
public:
    KeyboardActions(platform::Keyboard& keyboard, platform::Clipboard& clipboard, TypingWaits waits)
        : m_keyboard(keyboard), m_clipboard(clipboard), m_waits(std::move(waits)) {}

    // After 100 ms, types the text as one injection. Fails with "Failed to type text: {}".
    Result<void> type_text(std::string_view text);
    // After 100 ms, presses Backspace min(count, 500) times, one injection each; the first failure stops the
    // presses. Fails with "Failed to press backspace: {}".
    Result<void> delete_chars(std::uint32_t count);
    // Saves the clipboard's text, empties it, copies with Control+C, reads the copy and puts the saved text
    // back. Never fails because of the clipboard; fails with "Ctrl down failed: {}", "C press failed: {}" or
    // "Ctrl up failed: {}" when a keystroke cannot be sent (the clipboard is restored all the same).
    Result<std::string> selected_text();

private:
    Result<void> send_copy_shortcut();

    platform::Keyboard& m_keyboard;
    platform::Clipboard& m_clipboard;
    TypingWaits m_waits;
};

}  // namespace orlavinth::shell
