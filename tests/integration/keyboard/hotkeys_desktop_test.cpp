// The dictation and rewrite hot keys on a real X display, pressed with xdotool as a user would.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "desktop_support.hpp"
#include "platform/linux/x11_display.hpp"

namespace orlavinth::test {
namespace {

Json hotkey_req(const std::string& hotkey) {
    return {{"req", {{"hotkey", hotkey}, {"modelId", "base"}, {"language", "en"}}}};
}

void xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    Result<process::Captured> ran = process::run_and_capture(argv);
    ASSERT_TRUE(ran.ok()) << ran.error().message();
    ASSERT_TRUE(ran->status.success()) << ran->err;
}

class Hotkeys : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

    // The slots and the facility live for the whole process: leave both kinds unbound for the next test.
    void TearDown() override {
        EXPECT_TRUE(harness.call("set_dictation_hotkey", hotkey_req("")).ok);
        EXPECT_TRUE(harness.call("set_rewrite_hotkey", hotkey_req("")).ok);
    }

    // Events reach us in the order of the key presses: once the marker's event is in, every earlier one is.
    void press_marker_and_wait() {
        xdotool({"key", "ctrl+alt+m"});
        ASSERT_TRUE(pump_until([&] { return harness.events().count("rewrite:toggle") == 1; }));
    }

    MainThreadCommands harness;
};

TEST_F(Hotkeys, EachPressGivesOneEventAlsoWhenTheKeyIsHeld) {
    ASSERT_TRUE(harness.call("set_dictation_hotkey", hotkey_req("Ctrl+Shift+v")).ok);
    ASSERT_TRUE(harness.call("set_rewrite_hotkey", hotkey_req("Ctrl+Alt+M")).ok);

    xdotool({"key", "ctrl+shift+v"});
    xdotool({"key", "ctrl+shift+v"});
    // Held past the server's repeat delay, and pressed again while down: the key repeats many times.
    xdotool({"keydown", "ctrl+shift+v", "sleep", "1", "keydown", "v", "keydown", "v", "keyup", "ctrl+shift+v"});
    press_marker_and_wait();

    EXPECT_EQ(harness.events().count("dictation:toggle"), 3U);
    for (const auto& e : harness.events().emitted()) {
        EXPECT_TRUE(e.payload.is_null()) << e.name;
        EXPECT_EQ(e.target, platform::EventTarget::all_windows) << e.name;
    }
}

TEST_F(Hotkeys, ACombinationAnotherProgramHoldsIsReportedTakenAndLeftToIt) {
    Result<platform::x11::DisplayPtr> other = platform::x11::open_display();
    ASSERT_TRUE(other.ok()) << other.error().message();
    Display* display = other->get();
    const Window root = XDefaultRootWindow(display);
    const auto code = XKeysymToKeycode(display, XK_t);
    XGrabKey(display, code, ControlMask | Mod1Mask, root, True, GrabModeAsync, GrabModeAsync);
    XSync(display, False);

    const Answer taken = harness.call("set_dictation_hotkey", hotkey_req("Ctrl+Alt+T"));
    EXPECT_FALSE(taken.ok);
    EXPECT_EQ(taken.value, "Control+Alt+KeyT is taken by another program");

    // Nothing of ours stays grabbed: the other program can take the CapsLock variant we tried as well.
    int error = 0;
    {
        platform::x11::ErrorTrap trap(display);
        XGrabKey(display, code, ControlMask | Mod1Mask | LockMask, root, True, GrabModeAsync, GrabModeAsync);
        error = trap.sync();
    }
    EXPECT_EQ(error, 0);
}

TEST_F(Hotkeys, TheRewriteSlotNeverUnregistersTheDictationBinding) {
    ASSERT_TRUE(harness.call("set_dictation_hotkey", hotkey_req("Ctrl+Shift+V")).ok);
    const Answer same = harness.call("set_rewrite_hotkey", hotkey_req("Ctrl+Shift+V"));
    EXPECT_FALSE(same.ok);
    // The rewrite slot's next changes remove only what it bound itself.
    ASSERT_TRUE(harness.call("set_rewrite_hotkey", hotkey_req("Ctrl+Alt+R")).ok);
    ASSERT_TRUE(harness.call("set_rewrite_hotkey", hotkey_req("Ctrl+Alt+M")).ok);

    xdotool({"key", "ctrl+shift+v"});
    press_marker_and_wait();
    EXPECT_EQ(harness.events().count("dictation:toggle"), 1U);
}

}  // namespace
}  // namespace orlavinth::test
