/*
 * Sends simulated keystrokes to type text, delete characters or copy the current selection. Each
 * of these actions first claims the current thread and fails if another is still running on it;
 * the copy shortcut is sent under the claim of selected_text and makes none itself. Guard objects
 * undo the claim and the held keys on every return, and reading the selection borrows the
 * clipboard and puts its text back.
 */
#include "shell/typing.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/core.h>

namespace orlavinth::shell {
namespace {

using namespace std::chrono_literals;
using platform::KeyAction;
using platform::Keystroke;
using platform::NamedKey;

constexpr std::string_view k_busy = "another keyboard action is still running";

// One flag per thread: it stops an action started from inside another on the same thread, but not
// actions on different threads.
thread_local bool t_running = false;

// Marks this thread's keyboard action as running; a second one on the thread finds it busy.
class RunningAction {
public:
    // exchange returns the old value: the first action reads false and acquires, a nested one
    // reads true and does not.
    RunningAction() : m_acquired(!std::exchange(t_running, true)) {}
    // Only the owner clears the flag. If a refused action cleared it, a third could start while
    // the first was still running.
    ~RunningAction() {
        if (m_acquired) t_running = false;
    }
    RunningAction(const RunningAction&) = delete;
    RunningAction& operator=(const RunningAction&) = delete;
    bool acquired() const { return m_acquired; }

private:
    bool m_acquired;
};

Error prefixed(std::string_view prefix, const Error& error) {
    return Error(fmt::format("{}{}", prefix, error.message()));
}

}  // namespace

Result<void> KeyboardActions::type_text(std::string_view text) {
    constexpr std::string_view prefix = "Failed to type text: ";
    const RunningAction running;
    if (!running.acquired()) return prefixed(prefix, platform::simulation_failed(k_busy));
    m_waits.hold(100ms);
    if (text.empty()) return {};
    // The whole text is converted before anything is sent, so a conversion failure types nothing.
    Result<std::vector<Keystroke>> keystrokes = platform::keystrokes_for_text(text);
    if (!keystrokes) return prefixed(prefix, keystrokes.error());
    // Declared after the claim and so destroyed before it: held keys are let go while the thread
    // still counts as busy.
    const platform::HeldKeysRelease release(m_keyboard);
    if (Result<void> sent = m_keyboard.send(*keystrokes, m_waits.pump); !sent) return prefixed(prefix, sent.error());
    return {};
}

Result<void> KeyboardActions::delete_chars(std::uint32_t count) {
    constexpr std::string_view prefix = "Failed to press backspace: ";
    const RunningAction running;
    if (!running.acquired()) return prefixed(prefix, platform::simulation_failed(k_busy));
    m_waits.hold(100ms);
    const platform::HeldKeysRelease release(m_keyboard);
    const std::array<Keystroke, 2> backspace = {Keystroke::named(NamedKey::backspace, KeyAction::press),
                                                Keystroke::named(NamedKey::backspace, KeyAction::release)};
    // A count above k_max_backspaces is cut to it without an error. Each round sends a full press
    // and release; if the fourth fails, the first three have already been sent.
    for (std::uint32_t i = 0; i < std::min(count, k_max_backspaces); ++i)
        if (Result<void> sent = m_keyboard.send(backspace, m_waits.pump); !sent) return prefixed(prefix, sent.error());
    return {};
}

Result<std::string> KeyboardActions::selected_text() {
    const RunningAction running;
    if (!running.acquired()) return Error(fmt::format("Cannot read the selected text: {}", k_busy));
    // Must come before the clearing write below, which would otherwise lose the text to put back.
    const std::optional<std::string> saved = m_clipboard.read_text();
    // A copy with nothing selected then reads back as empty, not as the old contents.
    (void)m_clipboard.write_text("");
    m_waits.pump(120ms);
    Result<void> copied = send_copy_shortcut();
    std::string selected;
    if (copied) {
        m_waits.pump(160ms);
        // A clipboard that gives no text here counts as an empty selection, not as an error.
        selected = m_clipboard.read_text().value_or("");
    }
    // Restored before the copy's error is returned, so a failed copy also gives the old text back.
    if (saved) (void)m_clipboard.write_text(*saved);
    if (!copied) return std::move(copied).error();
    return selected;
}

// Sends the shortcut in three parts so that an error names the step that failed. If the C click
// fails, the Control release below is not reached and the guard has to do it.
Result<void> KeyboardActions::send_copy_shortcut() {
    const platform::HeldKeysRelease release(m_keyboard);  // Control never stays down, whatever fails
    const std::array<Keystroke, 1> control_down = {Keystroke::named(NamedKey::control, KeyAction::press)};
    const std::array<Keystroke, 2> c_click = {Keystroke::named(NamedKey::letter_c, KeyAction::press),
                                              Keystroke::named(NamedKey::letter_c, KeyAction::release)};
    const std::array<Keystroke, 1> control_up = {Keystroke::named(NamedKey::control, KeyAction::release)};
    if (Result<void> r = m_keyboard.send(control_down, m_waits.pump); !r)
        return prefixed("Ctrl down failed: ", r.error());
    if (Result<void> r = m_keyboard.send(c_click, m_waits.pump); !r) return prefixed("C press failed: ", r.error());
    if (Result<void> r = m_keyboard.send(control_up, m_waits.pump); !r) return prefixed("Ctrl up failed: ", r.error());
    return {};
}

}  // namespace orlavinth::shell
