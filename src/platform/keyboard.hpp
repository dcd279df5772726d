// Keyboard injection: keystrokes sent into the system's input stream, reaching whichever window has the focus.
#pragma once

#include <chrono>
#include <functional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.hpp"

namespace orlavinth::platform {

enum class KeyAction { press, release };

// Keys pressed as keys rather than as characters. `letter_c` is whichever key gives "c" in the current layout,
// for the copy shortcut.
enum class NamedKey { tab, enter, backspace, control, letter_c };

struct Keystroke {
    std::variant<char32_t, NamedKey> key;  // a Unicode scalar value, or a named key
    KeyAction action = KeyAction::press;

    static Keystroke character(char32_t c, KeyAction action) { return {c, action}; }
    static Keystroke named(NamedKey key, KeyAction action) { return {key, action}; }
    bool operator==(const Keystroke&) const = default;
};

// The keystrokes that type `text`: Tab and Enter keys for a tab and a line feed, a press and a release of every
// other character (a carriage return included). Fails, before anything is sent, on a NUL character or on text
// that is not UTF-8.
Result<std::vector<Keystroke>> keystrokes_for_text(std::string_view text);

// The simulator's error texts: "you tried to simulate invalid input: (…)" and "simulating input failed: (…)".
Error invalid_input(std::string_view detail);
Error simulation_failed(std::string_view detail);

// Blocks the calling thread for a while; the caller chooses whether its main loop keeps running meanwhile.
using Wait = std::function<void(std::chrono::milliseconds)>;

class Keyboard {
public:
    virtual ~Keyboard() = default;

    // Sends the keystrokes as one injection, in order. A key may be pressed in one call and released in a
    // later one; `release_held` lets go of every key still pressed. `wait` serves the pauses the backend
    // needs between its steps. Not re-entrant: a call made from inside `wait` fails.
    virtual Result<void> send(std::span<const Keystroke> keystrokes, const Wait& wait) = 0;
    virtual void release_held() = 0;
};

// The desktop's keyboard for the whole process; it connects on first use and retries on the next call when
// that failed. Main thread only.
Keyboard& desktop_keyboard();

// Lets go of every key still held through `keyboard` when it goes out of scope, so that no key stays down
// after a failure.
class HeldKeysRelease {
public:
    explicit HeldKeysRelease(Keyboard& keyboard) : m_keyboard(keyboard) {}
    ~HeldKeysRelease() { m_keyboard.release_held(); }
    HeldKeysRelease(const HeldKeysRelease&) = delete;
    HeldKeysRelease& operator=(const HeldKeysRelease&) = delete;

private:
    Keyboard& m_keyboard;
};

}  // namespace orlavinth::platform
