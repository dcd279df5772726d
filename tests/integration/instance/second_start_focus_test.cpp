// A second start brings the running instance's main window to the front, away from another program's window.
#include <gtest/gtest.h>

#include "desktop_support.hpp"
#include "platform/foreground_app.hpp"
#include "support/app_under_test.hpp"

namespace orlavinth::test {
namespace {

// Focus moves asynchronously, so the name is polled, not read once.
bool in_front(const std::string& program) {
    return eventually([&] { return platform::foreground_program_name() == program; });
}

TEST(SecondStartFocus, TheMainWindowTakesTheFocusFromAnotherProgram) {
    const AppHome home;
    RunningApp first(home);
    ASSERT_TRUE(in_front("orlavinth")) << "the main window never took the focus\n" << first.output();

    const FieldApp other;
    // The focus has to be seen leaving the main window first; otherwise the last check could pass
    // without the second start having done anything.
    ASSERT_TRUE(in_front("text_field_app")) << "now in front: " << platform::foreground_program_name();

    // With both display variables unset, the second process has no display of its own to raise a
    // window on.
    RunningApp second(home, {"orlavinth://auth/callback?code=x"},
                      {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    const auto ended = second.wait_for_exit();
    ASSERT_TRUE(ended.has_value()) << "the second start did not end";
    EXPECT_TRUE(ended->success()) << ended->describe() << "\n" << second.output();
    EXPECT_TRUE(in_front("orlavinth")) << "now in front: " << platform::foreground_program_name() << "\n"
                                       << first.output();
    // The second process has ended by now, so the window in front belongs to the first.
    EXPECT_TRUE(first.running());
}

}  // namespace
}  // namespace orlavinth::test
