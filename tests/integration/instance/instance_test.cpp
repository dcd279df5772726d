// The real application on the test desktop: a second start, a link opened through the desktop and a crash, each
// observed in what the running instance emits (test hooks print the core's emissions), its log and its exit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string_view>

#include "shell/crash_report.hpp"
#include "support/app_under_test.hpp"

namespace orlavinth::test {
namespace {

// Only unreserved characters and upper-case %XX escapes. A loop, not std::regex: its recursion per character
// overflows the stack on a mail body of this size.
bool fully_percent_encoded(std::string_view text) {
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The cast matters: isalnum is undefined for negative values, which the bytes of non-ASCII
        // text can be where char is signed.
        if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_' || c == '~' || c == '-') continue;
        // An escape cut off by the end is refused: in "%C" the size is 2, so 0 + 2 >= 2 holds,
        // while "%C3" passes.
        if (c != '%' || i + 2 >= text.size() || !hex(text[i + 1]) || !hex(text[i + 2])) return false;
        i += 2;
    }
    return true;
}

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* k_link = "orlavinth://auth/callback?code=x";

// A file that cannot be opened reads as empty text, so callers that need content have to check for
// it.
std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string log_text(const AppHome& home) {
    return read(home.log_file());
}

// Payloads are printed as JSON, so an expected string needs the same quotes and escapes around it.
std::string json_text(const std::string& text) {
    return nlohmann::json(text).dump();
}

// The printed emissions of `app` (lines "EVENT <name> <payload>"), in order.
std::vector<std::string> emissions(const RunningApp& app) {
    std::vector<std::string> found;
    // Drops the six characters of "EVENT ", leaving the name, a space and the payload.
    for (const std::string& line : app.stdout_lines())
        if (line.starts_with("EVENT ")) found.push_back(line.substr(6));
    return found;
}

std::vector<process::EnvVar> printing_events() {
    return {{"ORLAVINTH_TEST_HOOKS", "1"}, {"ORLAVINTH_TEST_PRINT_EVENTS", "deep-link,single-instance"}};
}

::testing::AssertionResult started(RunningApp& app, const AppHome& home) {
    // The wait also stops when the app exits, so a failed start is reported at once instead of
    // after the full bound. The log is then asked again, because the wait alone does not tell
    // which of the two happened.
    if (eventually([&] { return home.logged("Non CLI mode") || !app.running(); }) && home.logged("Non CLI mode"))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the app did not start:\n" << app.output();
}

class Instance : public ::testing::Test {
protected:
    // Each test gets a new one, and the apps are locals of the test body, so they are gone before
    // their folders are removed.
    AppHome m_home;
};

TEST_F(Instance, ASecondStartHandsItsLinksToTheRunningOneAndEnds) {
    RunningApp first(m_home, {}, printing_events());
    // The first must be up before the second starts; otherwise there would be no running instance
    // to hand the link to.
    ASSERT_TRUE(started(first, m_home));

    // Without a display a start that built windows would fail: ending well shows it built none.
    RunningApp second(m_home, {"--minimized", k_link}, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    const auto ended = second.wait_for_exit();
    ASSERT_TRUE(ended.has_value()) << "the second start did not end";
    EXPECT_TRUE(ended->success()) << ended->describe() << "\n" << second.output();

    const std::string program = (fs::path(test_env("ORLAVINTH_BIN_DIR")) / "orlavinth").string();
    // The order counts: the link comes first, then the whole command line, including the program's
    // own path and the flag.
    const std::vector<std::string> expected{
        "deep-link " + json_text(k_link),
        "single-instance " + nlohmann::json({program, "--minimized", k_link}).dump(),
    };
    // Waits for two emissions but compares the entire list, so an extra one already printed fails
    // as well.
    ASSERT_TRUE(eventually([&] { return emissions(first).size() >= 2; })) << first.output();
    EXPECT_EQ(emissions(first), expected);

    // The log line is waited for separately, since seeing the emissions does not prove that it has
    // been written yet.
    ASSERT_TRUE(eventually([&] { return m_home.logged("received a orlavinth:// deep link"); }));
    const std::string log = log_text(m_home);
    EXPECT_THAT(log, HasSubstr("orlavinth://auth/callback?[redacted]"));
    EXPECT_THAT(log, Not(HasSubstr("code=x")));
    EXPECT_TRUE(first.running());
}

struct DesktopCase {
    const char* name;
    std::optional<std::string> current_desktop;  // xdg-open's way depends on it
};

class InstanceThroughTheDesktop : public Instance, public ::testing::WithParamInterface<DesktopCase> {};

TEST_P(InstanceThroughTheDesktop, XdgOpenOfALinkReachesTheRunningInstance) {
    RunningApp app(m_home, {}, printing_events());
    ASSERT_TRUE(started(app, m_home));
    // Until the handler is registered, xdg-open has nothing in this home that leads to the app.
    ASSERT_TRUE(eventually([&] { return m_home.logged("Protocol handler registered successfully."); }));

    const std::string link = std::string(k_link) + "&state=" + GetParam().name;
    process::SpawnOptions options;
    // xdg-open gets the app's own folders, so it looks up the handler registered there and not one
    // of the user running the tests.
    options.env = m_home.env();
    options.env.push_back({"XDG_CURRENT_DESKTOP", GetParam().current_desktop});
    auto opened = process::run_and_capture({"xdg-open", link}, std::move(options));
    ASSERT_TRUE(opened.ok()) << opened.error().chain();
    EXPECT_TRUE(opened->status.success()) << opened->status.describe() << "\n" << opened->err;

    ASSERT_TRUE(eventually([&] { return !emissions(app).empty(); })) << app.output();
    // Only the first emission is compared, because a single-instance one may follow it.
    EXPECT_EQ(emissions(app).front(), "deep-link " + json_text(link));
}

INSTANTIATE_TEST_SUITE_P(Desktops, InstanceThroughTheDesktop,
                         ::testing::Values(DesktopCase{"generic", std::nullopt}, DesktopCase{"GNOME", "GNOME"}),
                         [](const ::testing::TestParamInfo<DesktopCase>& param) {
                             // Also used as the test's name, so it may hold only letters, digits
                             // and underscores.
                             return std::string(param.param.name);
                         });

// ---- Crashes ----

struct CrashCase {
    const char* how;  // ORLAVINTH_TEST_CRASH
    int signal;
    const char* line_before;  // logged before the signal's line, or null
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const CrashCase& c, std::ostream* out) {
    *out << c.how;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape without two characters after it is copied as it stands. "%C3%A9" becomes the
        // two bytes C3 and A9, which together are "é" in UTF-8. The two characters must be hex
        // digits, since stoi throws when it finds no number.
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

class InstanceCrash : public Instance, public ::testing::WithParamInterface<CrashCase> {
protected:
    // A mail program of the test's own, the user's default for mailto: links; it writes the link it gets.
    fs::path install_mail_program() {
        const fs::path mail = m_home.root() / "fake mail";
        const fs::path received = m_home.root() / "mail.txt";
        // Written under another name and then renamed, so the link is complete as soon as mail.txt
        // exists.
        std::ofstream(mail) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << (m_home.root() / "mail.part").string()
                            << "' && mv '" << (m_home.root() / "mail.part").string() << "' '" << received.string()
                            << "'\n";
        fs::permissions(mail, fs::perms::owner_all);
        fs::create_directories(m_home.data_home() / "applications");
        // The quotes around the path in Exec are needed because the program's name contains a
        // space.
        std::ofstream(m_home.data_home() / "applications/fake-mail.desktop")
            << "[Desktop Entry]\nType=Application\nName=Fake Mail\nExec=\"" << mail.string()
            << "\" %u\nMimeType=x-scheme-handler/mailto;\n";
        // The entry above only offers the program for mailto: links; this file makes it the
        // default.
        std::ofstream(m_home.config_home() / "mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/mailto=fake-mail.desktop;\n";
        return received;
    }
};

TEST_P(InstanceCrash, LogsTheSignalAndOpensAPrefilledCrashMail) {
    // The mail program has to be in place before the start, because the app crashes by itself and
    // the test gets no later chance.
    const fs::path received = install_mail_program();
    RunningApp app(m_home, {},
                   {{"ORLAVINTH_TEST_HOOKS", "1"},
                    {"ORLAVINTH_TEST_CRASH", GetParam().how},
                    {"ORLAVINTH_TEST_NO_CRASH_DIALOG", "1"},
                    {"ORLAVINTH_SUPPORT_EMAIL", "help@example.invalid"}});
    const auto ended = app.wait_for_exit();
    ASSERT_TRUE(ended.has_value());
    // Reporting must not swallow the crash: the process still has to end by the signal itself, not
    // with an ordinary exit code.
    EXPECT_EQ(ended->signal(), GetParam().signal) << ended->describe() << "\n" << app.output();
    // The mail is opened by a separate reporter process, so it may arrive after the app has ended.
    ASSERT_TRUE(eventually([&] { return fs::exists(received); })) << "no mail was opened\n" << app.output();
    EXPECT_TRUE(group_ended(app.pid(), std::chrono::seconds(30))) << "the reporter did not end by itself";

    // For SIGSEGV, which is 11 on Linux, this reads "Crash exception code: 11".
    const std::string code_line = "Crash exception code: " + std::to_string(GetParam().signal);
    EXPECT_THAT(app.output(), HasSubstr("ERROR orlavinth::setup: " + code_line));
    const auto events = m_home.log_events();
    ASSERT_FALSE(events.empty());
    // The signal's line must be the very last in the log, so anything logged after it fails the
    // test.
    EXPECT_EQ(events.back().message, code_line);
    EXPECT_EQ(events.back().level, "ERROR");
    EXPECT_EQ(events.back().target, "orlavinth::setup");
    if (GetParam().line_before != nullptr) {
        // With a single event, size() - 2 would wrap round to a huge index.
        ASSERT_GE(events.size(), 2U);
        EXPECT_EQ(events[events.size() - 2].message, GetParam().line_before);
    }

    const std::string link = read(received);
    const std::string prefix = "mailto:help@example.invalid?subject=Orlavinth%20crash%20report&body=";
    // Stops here on a wrong prefix, since the rest of the link could not be taken as the encoded
    // body.
    ASSERT_TRUE(link.starts_with(prefix)) << link;
    const std::string encoded = link.substr(prefix.size());
    EXPECT_TRUE(fully_percent_encoded(encoded)) << encoded;
    EXPECT_THAT(encoded, HasSubstr("conf-%C3%A9")) << "the log's é is encoded from its UTF-8 bytes";

    // The diagnostics are those logged at start, and the log tail is the end of the log as the crash left it.
    std::string diagnostics;
    // "App Info: " is ten characters long, and what follows is the diagnostics text. Without a
    // break, the last such line wins.
    for (const LogEvent& event : events)
        if (event.message.starts_with("App Info: ")) diagnostics = event.message.substr(10);
    ASSERT_FALSE(diagnostics.empty());
    // The app has ended, so the log no longer grows and its tail can be worked out here for
    // comparison. Looking for the signal's line in it rules out an empty tail on both sides
    // passing as a match.
    const std::string tail = shell::log_tail(m_home.log_file());
    EXPECT_THAT(tail, HasSubstr(code_line));
    // The decoded body is compared as a whole, so the headings, blank lines and order of the parts
    // are all fixed by this test.
    EXPECT_EQ(percent_decode(encoded),
              "Please describe what you were doing when Orlavinth crashed:\n\n\n"
              "--- diagnostics ---\n" +
                  diagnostics + "\n\n--- recent logs ---\n" + tail);
    EXPECT_THAT(log_text(m_home), Not(HasSubstr("secret")));
}

INSTANTIATE_TEST_SUITE_P(Crashes, InstanceCrash,
                         ::testing::Values(CrashCase{"segv", SIGSEGV, nullptr},
                                           // Under a handler that calls ours, as the web engine's does.
                                           CrashCase{"chained_segv", SIGSEGV, nullptr},
                                           // Stack overflows on threads other than the main one.
                                           CrashCase{"worker_overflow", SIGSEGV, nullptr},
                                           CrashCase{"timer_overflow", SIGSEGV, nullptr},
                                           // The exception's message keeps no sign-in code.
                                           CrashCase{"throw", SIGABRT,
                                                     "Unhandled exception: test crash "
                                                     "orlavinth://auth/callback?[redacted]"}),
                         [](const ::testing::TestParamInfo<CrashCase>& param) { return std::string(param.param.how); });

}  // namespace
}  // namespace orlavinth::test
