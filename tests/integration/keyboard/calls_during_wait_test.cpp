// What reaches the application while `get_selected_text` waits for the focused program's copy, with the main
// loop serving meanwhile: another call of the front end, the user closing the calling window, and a request
// to exit. None of them may run inside the command; each takes its turn once the command has returned.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cmd/application_commands.hpp"
#include "platform/app_builder.hpp"
#include "platform/dispatcher.hpp"
#include "platform/native_window.hpp"

namespace orlavinth::test {
namespace {

using ::testing::ElementsAre;

// The main page asks for the selected text and, without waiting for the answer, makes one more call.
constexpr const char* k_page_script = R"js(
if (window.__ORLAVINTH_WINDOW__.label === "main") {
  const send = (id, cmd) =>
    dispatchEvent(new CustomEvent("orlavinth:invoke", {detail: JSON.stringify({id, cmd, args: {}})}));
  document.addEventListener("DOMContentLoaded", () => { send(-1, "get_selected_text"); send(-2, "probe"); });
}
)js";

// What happened, in order, as the application saw it.
class Happenings final : public platform::WindowObserver {
public:
    void window_created(std::string_view) override {}
    void window_changed(std::string_view) override {}
    void window_destroyed(std::string_view label) override { add("destroyed " + std::string(label)); }
    void app_exiting() override { add("exiting"); }

    void add(std::string what) { m_log.push_back(std::move(what)); }
    const std::vector<std::string>& log() const { return m_log; }
    std::ptrdiff_t position(const std::string& what) const {
        const auto it = std::find(m_log.begin(), m_log.end(), what);
        return it == m_log.end() ? -1 : it - m_log.begin();
    }

private:
    std::vector<std::string> m_log;
};

TEST(CallsDuringAWait, CloseExitAndOtherCallsWaitUntilGetSelectedTextHasReturned) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    auto config = platform::parse_app_config(platform::builtin_config_text());
    ASSERT_TRUE(config.ok());

    Happenings happenings;
    bool main_window_kept = false;
    platform::AppBuilder builder;
    builder.page_script(k_page_script);
    builder.setup([&](const platform::AppHandle& app) -> Result<void> {
        app.windows()->add_observer(happenings);
        return {};
    });
    builder.invoke_handler([&](const platform::AppHandle& app, platform::Invocation& inv) {
        if (inv.command == "probe") {
            happenings.add("probe");
            inv.reply.ok(nullptr);
            return true;
        }
        if (inv.command != "get_selected_text") return false;
        // These run in the first turn of the main loop, which is inside the command's wait.
        app.main_loop().post([app] {
            if (platform::NativeWindow* main = app.windows()->find("main")) main->close();
            platform::request_exit(app, 7);
        });
        happenings.add("begin");
        const bool known = platform::commands::dispatch(cmd::application_commands(), app, inv);
        happenings.add("end");
        main_window_kept = app.windows()->find("main") != nullptr;
        return known;
    });
    const int code = builder.run(*config);

    EXPECT_EQ(code, 7);
    EXPECT_TRUE(main_window_kept) << "the calling window went away inside the command";
    const std::ptrdiff_t end = happenings.position("end");
    ASSERT_GE(end, 1) << ::testing::PrintToString(happenings.log());
    EXPECT_EQ(happenings.position("begin"), end - 1) << ::testing::PrintToString(happenings.log());
    // The page decides what a close does (the shell may keep its window to run in the background); either way
    // nothing of it happens inside the command.
    const std::ptrdiff_t destroyed = happenings.position("destroyed main");
    if (destroyed >= 0) {
        EXPECT_GT(destroyed, end) << ::testing::PrintToString(happenings.log());
    }
    EXPECT_GT(happenings.position("exiting"), end) << ::testing::PrintToString(happenings.log());
    // The second call may come after the exit request when it reaches us late; when it ran, it ran after.
    const std::ptrdiff_t probe = happenings.position("probe");
    if (probe >= 0) {
        EXPECT_GT(probe, end) << ::testing::PrintToString(happenings.log());
    }
    EXPECT_EQ(happenings.log().back(), "exiting");
}

}  // namespace
}  // namespace orlavinth::test
