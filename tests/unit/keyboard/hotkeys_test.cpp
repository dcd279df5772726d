/*
 * Follows hotkey text through normalize_hotkey and platform::parse_shortcut, then binds the result
 * through a facility on behalf of a slot. The registration tests pass register_hotkey a callback
 * that lends out the fake facility, usually by way of the fixture's set(). Assertions then compare
 * what the slot says it has bound, what the fake holds in its map under the shortcut's id, and the
 * order of calls in its log. The racing test uses a different callback, one that parks its first
 * caller.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "shell/hotkeys.hpp"
#include "support/fake_app.hpp"

namespace orlavinth::shell {
namespace {

using platform::Json;
using platform::Shortcut;
using platform::ShortcutHandler;
using platform::ShortcutState;

// Normalising and parsing differ in strictness. The first replaces exact spellings and keeps the
// order typed, so "Win+Alt+k" becomes "Super+Alt+KeyK"; the second puts the modifiers in canonical
// order and gives "Alt+Super+KeyK".
TEST(HotkeyText, IsNormalisedThenParsed) {
    const struct {
        std::string input, normalized;
        std::string parsed;  // canonical text, "!" + the parser's message, or "" when there is nothing to parse
    } cases[] = {
        {"Ctrl+Shift+v", "Control+Shift+KeyV", "Control+Shift+KeyV"},
        {"Win+Alt+k", "Super+Alt+KeyK", "Alt+Super+KeyK"},
        {"ctrl+shift+V", "ctrl+shift+KeyV", "Control+Shift+KeyV"},  // case-sensitive table, case-blind parser
        {"Ctrl+Shift+", "Control+Shift", "!no key after the modifiers"},
        {"Shift+Ctrl", "Shift+Ctrl", "!no key after the modifiers"},
        {"", "", ""},
        {"+", "", ""},
        {"Ctrl++Shift++a", "Control+Shift+KeyA", "Control+Shift+KeyA"},
        {"Cmd+7", "Super+Digit7", "Super+Digit7"},
        {"Option+F5", "Alt+F5", "Alt+F5"},
        {"Meta+Command+x", "Super+Super+KeyX", "Super+KeyX"},
        {"Control+ Shift +v", "Control+ Shift +KeyV", "Control+Shift+KeyV"},  // only the parser trims
        {"CmdOrCtrl+Up", "CmdOrCtrl+Up", "Control+ArrowUp"},
        {"Alt+Numpad3", "Alt+Numpad3", "Alt+Numpad3"},
        {"Ctrl+Shift+V+B", "Control+Shift+V+KeyB", "!more than one key: \"V\" and \"KeyB\""},
        {"V+Ctrl", "V+Ctrl", "!the modifier \"Ctrl\" comes after the key \"V\""},
        {"Ctrl+Hyper+V", "Control+Hyper+KeyV", "!unknown key \"Hyper\""},
        {"Ctrl+F25", "Control+F25", "!unknown key \"F25\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const std::string normalized = normalize_hotkey(c.input);
        EXPECT_EQ(normalized, c.normalized);
        // No parts left means no hotkey, so the parser is not asked: "+" stops here.
        if (normalized.empty()) continue;
        const Result<Shortcut> parsed = platform::parse_shortcut(normalized);
        EXPECT_EQ(parsed.ok() ? parsed->text() : "!" + parsed.error().message(), c.parsed);
    }
}

TEST(HotkeyText, EqualCombinationsShareTheirIdentifier) {
    // The result is dereferenced unchecked, so each text passed here has to parse.
    const auto id = [](const char* text) { return platform::parse_shortcut(text)->id(); };
    EXPECT_EQ(id("Control+Shift+KeyV"), id("shift + CTRL + v"));
    EXPECT_NE(id("Control+Shift+KeyV"), id("Control+KeyV"));
    EXPECT_NE(id("Control+Shift+KeyV"), id("Control+Shift+KeyB"));
}

// A facility that grants every combination not in `refused` and not already registered.
class FakeShortcuts : public platform::GlobalShortcuts {
public:
    Result<void> register_shortcut(const Shortcut& s, ShortcutHandler handler) override {
        // Logged before the outcome is known, so a refused attempt shows in the log as well.
        log.push_back("register " + s.text());
        if (refused.contains(s.text())) return Error(s.text() + " is taken by another program");
        if (bound.contains(s.id())) return Error(s.text() + " is already registered");
        bound.emplace(s.id(), std::pair{s, std::move(handler)});
        return {};
    }
    Result<void> unregister_shortcut(const Shortcut& s) override {
        log.push_back("unregister " + s.text());
        if (bound.erase(s.id()) == 0) return Error(s.text() + " is not registered");
        return {};
    }
    bool is_registered(const Shortcut& s) const override { return bound.contains(s.id()); }

    void fire(const char* accelerator, ShortcutState state) {
        // at() throws when nothing is bound under the id, so firing an unbound combination fails
        // the test. Both names refer into the map, so a handler must not unregister its own
        // shortcut while it runs.
        const auto& [shortcut, handler] = bound.at(platform::parse_shortcut(accelerator)->id());
        handler(shortcut, state);
    }

    std::vector<std::string> log;
    // Canonical text as text() returns it: "Control+Alt+KeyT" matches, "Ctrl+Alt+T" would not.
    std::set<std::string> refused;
    std::map<std::uint32_t, std::pair<Shortcut, ShortcutHandler>> bound;
};

class RegisterHotkey : public ::testing::Test {
protected:
    Result<void> set(HotkeySlot& slot, const std::string& text, const std::string& event = "dictation:toggle") {
        return register_hotkey(facility, events, text, slot, event);
    }

    FakeShortcuts shortcuts;
    // Runs the work at once on the calling thread and hands back its result.
    HotkeyFacility facility = [this](const std::function<Result<void>(platform::GlobalShortcuts&)>& work) {
        return work(shortcuts);
    };
    test::RecordingEvents events;
    HotkeySlot dictation, rewrite;
};

TEST_F(RegisterHotkey, ASlotNeverUnregistersABindingItDidNotMake) {
    ASSERT_TRUE(set(dictation, "Ctrl+Shift+V").ok());
    EXPECT_FALSE(set(rewrite, "Ctrl+Shift+V", "rewrite:toggle").ok());
    EXPECT_FALSE(rewrite.bound().has_value());
    // Had the failed attempt left Control+Shift+KeyV in the rewrite slot, this replacement would
    // unregister the dictation binding.
    ASSERT_TRUE(set(rewrite, "Ctrl+Alt+R", "rewrite:toggle").ok());
    ASSERT_TRUE(set(rewrite, "", "rewrite:toggle").ok());

    EXPECT_EQ(shortcuts.log, (std::vector<std::string>{"register Control+Shift+KeyV", "register Control+Shift+KeyV",
                                                       "register Control+Alt+KeyR", "unregister Control+Alt+KeyR"}));
    EXPECT_TRUE(shortcuts.is_registered(*platform::parse_shortcut("Control+Shift+KeyV")));
    EXPECT_EQ(dictation.bound(), platform::parse_shortcut("Control+Shift+KeyV").value());
}

TEST_F(RegisterHotkey, ARefusedCombinationFailsWithTheFacilitysTextAndLeavesTheKindUnbound) {
    ASSERT_TRUE(set(dictation, "Ctrl+Alt+D").ok());
    shortcuts.refused.insert("Control+Alt+KeyT");
    const Result<void> refused = set(dictation, "Ctrl+Alt+T");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "Control+Alt+KeyT is taken by another program");
    // The old Control+Alt+KeyD was given up for the attempt and is not put back after the refusal.
    EXPECT_FALSE(dictation.bound().has_value());
    EXPECT_TRUE(shortcuts.bound.empty());
}

TEST_F(RegisterHotkey, AnInvalidOrEmptyCombinationRemovesTheOldBinding) {
    const struct {
        std::string text;
        std::string error;  // "" for success
    } cases[] = {
        {"Ctrl+Shift+", "Invalid hotkey 'Ctrl+Shift+': no key after the modifiers"},
        {"Ctrl+Shift+Hyper", "Invalid hotkey 'Ctrl+Shift+Hyper': unknown key \"Hyper\""},
        {"", ""},
        {"++", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each row needs an old binding to lose. The round before left the facility empty, so this
        // registration is not a duplicate.
        ASSERT_TRUE(set(dictation, "Ctrl+Alt+D").ok());
        const Result<void> r = set(dictation, c.text);
        // The message quotes the text as given, 'Ctrl+Shift+', not its normalised form.
        EXPECT_EQ(r.ok() ? "" : r.error().message(), c.error);
        EXPECT_FALSE(dictation.bound().has_value());
        EXPECT_TRUE(shortcuts.bound.empty());
    }
}

TEST_F(RegisterHotkey, OnlyAPressSendsTheEventToEveryWindow) {
    ASSERT_TRUE(set(rewrite, "Ctrl+Shift+R", "rewrite:toggle").ok());
    shortcuts.fire("Control+Shift+KeyR", ShortcutState::pressed);
    shortcuts.fire("Control+Shift+KeyR", ShortcutState::released);
    const auto emitted = events.emitted();
    ASSERT_EQ(emitted.size(), 1U);
    EXPECT_EQ(emitted[0].name, "rewrite:toggle");
    EXPECT_TRUE(emitted[0].payload.is_null());
    EXPECT_EQ(emitted[0].target, platform::EventTarget::all_windows);
}

TEST_F(RegisterHotkey, RacingCallsForOneKindLeaveExactlyOneBinding) {
    // The first registration stalls inside the facility until the second call has had every chance to run.
    std::mutex mutex;
    std::condition_variable cv;
    bool first_inside = false, release_first = false;
    std::mutex facility_mutex;  // the fake itself is not thread-safe
    // Only the first caller waits here; a later one finds first_inside set and passes straight on.
    // Waiting gives up `mutex`, which lets the test thread set release_first and a second caller
    // enter.
    HotkeyFacility gated = [&](const std::function<Result<void>(platform::GlobalShortcuts&)>& work) {
        {
            std::unique_lock lock(mutex);
            if (!first_inside) {
                first_inside = true;
                cv.notify_all();
                cv.wait(lock, [&] { return release_first; });
            }
        }
        // Taken after the gate's lock is gone, so a parked first caller does not keep others from
        // the fake.
        const std::lock_guard lock(facility_mutex);
        return work(shortcuts);
    };
    std::thread first([&] { EXPECT_TRUE(register_hotkey(gated, events, "Ctrl+Alt+A", dictation, "d").ok()); });
    {
        std::unique_lock lock(mutex);
        // The second thread starts only once the first is inside the facility; the predicate also
        // covers a notification sent before this wait began.
        cv.wait(lock, [&] { return first_inside; });
    }
    std::thread second([&] { EXPECT_TRUE(register_hotkey(gated, events, "Ctrl+Alt+B", dictation, "d").ok()); });
    // The assertions do not depend on this length: it only gives the second call time to reach the
    // race.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        const std::lock_guard lock(mutex);
        release_first = true;
    }
    cv.notify_all();
    first.join();
    second.join();

    // Either combination may win. A binding that lost its slot would show as a size of 2, and a
    // slot naming the loser would fail the comparison.
    ASSERT_EQ(shortcuts.bound.size(), 1U);
    EXPECT_EQ(shortcuts.bound.begin()->second.first, dictation.bound());
}

}  // namespace
}  // namespace orlavinth::shell
