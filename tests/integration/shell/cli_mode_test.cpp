// The application started with arguments, as a user starts it from a terminal: it runs the nolt beside it (or on
// PATH) with those arguments, passes its output on and ends with its exit code. The application is a link to the
// built one in a folder of the test's own, so that the test decides what lies beside it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../startup/fake_watcher.hpp"
#include "../startup/private_bus.hpp"
#include "base/process.hpp"
#include "support/app_under_test.hpp"

namespace orlavinth::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The stream is a temporary, so the file is written and closed before it is made executable and
// run; Linux refuses to run a file that is still open for writing.
void write_script(const fs::path& file, const std::string& body) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "#!/bin/sh\n" << body;
    fs::permissions(file, fs::perms::owner_all);
}

// Only shell built-ins: the application may run with a PATH that holds nothing.
constexpr const char* k_fake_nolt =
    "for a in \"$@\"; do printf 'arg [%s]\\n' \"$a\"; done\n"
    "printf 'ffmpeg [%s]\\n' \"${NOLT_FFMPEG_PATH-unset}\"\n"
    "printf 'diarize [%s]\\n' \"${NOLT_DIARIZE_PATH-unset}\"\n"
    "IFS= read -r typed; printf 'stdin [%s]\\n' \"$typed\"\n"
    "printf 'windows line\\r\\n'\n"
    "printf '\\377 not utf-8\\n'\n"
    "printf 'from stderr\\r\\n' >&2\n"
    "printf 'last line without a line feed'\n"
    "exit ${FAKE_NOLT_EXIT:-0}\n";

// The application and its output, raw bytes as they came.
class CliApp {
public:
    // Starts the program with the home's environment, then the private bus, then the test's own
    // entries, and feeds it one line of input. It throws when the start fails, as ASSERT macros
    // cannot be used in a constructor.
    CliApp(const fs::path& program, const AppHome& home, const std::string& bus, const std::vector<std::string>& args,
           std::vector<process::EnvVar> env) {
        std::vector<std::string> argv{program.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        process::SpawnOptions options;
        options.working_dir = home.root() / "cwd";
        fs::create_directories(*options.working_dir);
        options.env = home.env();
        options.env.push_back(session_bus(bus));
        options.env.insert(options.env.end(), env.begin(), env.end());
        options.group = process::ProcessGroup::new_group;  // its web processes go with it
        // What the user types reaches nolt through the application.
        options.stdin_mode = process::StdinMode::pipe;
        // The sinks hold the buffer by shared_ptr and not through `this`, so output that arrives
        // late still has somewhere to go. The lock covers a sink that is called while a test
        // reads.
        auto output = m_output;
        options.stdout_sink = process::OutputSink::chunks([output](std::string_view bytes) {
            const std::lock_guard lock(output->mutex);
            output->out.append(bytes);
        });
        options.stderr_sink = process::OutputSink::chunks([output](std::string_view bytes) {
            const std::lock_guard lock(output->mutex);
            output->err.append(bytes);
        });
        auto child = process::Child::spawn(argv, std::move(options));
        if (!child) throw std::runtime_error(child.error().message());
        m_child.emplace(std::move(child).value());
        (void)m_child->write_stdin("typed line\n");
        // Closing after the one line gives end of input, so a reader does not wait for more
        // typing.
        m_child->close_stdin();
    }

    // Once an exit status has been collected it is kept, and the child is not asked again. A
    // try_wait that fails counts as still running.
    bool running() {
        if (m_status) return false;
        auto status = m_child->try_wait();
        if (status && *status) m_status = **status;
        return !m_status;
    }
    // Empty when the child is still running once eventually() gives up; the tests assert on it
    // before they read the code.
    std::optional<process::ExitStatus> wait_for_exit() {
        eventually([this] { return !running(); });
        return m_status;
    }
    // A child already known to have ended is not signalled, and its kept status is returned.
    // Otherwise this waits for the end without a limit of its own.
    process::ExitStatus terminate() {
        if (!m_status) {
            m_child->kill(process::KillMode::graceful);
            m_status = m_child->wait().value();
        }
        return *m_status;
    }
    std::string out() const {
        const std::lock_guard lock(m_output->mutex);
        return m_output->out;
    }
    std::string err() const {
        const std::lock_guard lock(m_output->mutex);
        return m_output->err;
    }

private:
    struct Output {
        std::mutex mutex;
        std::string out;
        std::string err;
    };
    std::shared_ptr<Output> m_output = std::make_shared<Output>();
    std::optional<process::Child> m_child;
    std::optional<process::ExitStatus> m_status;
};

class CliMode : public ::testing::Test {
protected:
    CliMode() {
        fs::create_directories(app_folder());
        fs::create_directories(empty_folder());
        const fs::path built = fs::path(test_env("ORLAVINTH_BIN_DIR")) / "orlavinth";
        std::error_code ec;
        // A hard link, because a program that looks up /proc/self/exe sees through a symbolic link
        // and would find the neighbours in the build folder. Hard links cannot cross file systems,
        // so a copy takes over when linking fails; if that fails too, it throws.
        fs::create_hard_link(built, program(), ec);
        if (ec) fs::copy_file(built, program());
    }

    fs::path app_folder() const { return m_home.root() / "app"; }
    fs::path empty_folder() const { return m_home.root() / "empty"; }
    fs::path program() const { return app_folder() / "orlavinth"; }

    CliApp start(const std::vector<std::string>& args, std::vector<process::EnvVar> env) {
        // Entries without a value: the two variables must not leak in from the environment of the
        // test run, or the script could not print "[unset]" when the application passes no path.
        env.push_back({"NOLT_FFMPEG_PATH", std::nullopt});
        env.push_back({"NOLT_DIARIZE_PATH", std::nullopt});
        return CliApp(program(), m_home, m_bus.address(), args, std::move(env));
    }

    AppHome m_home;
    // Declared after m_home, since it is built from its root; it is therefore also destroyed
    // before it.
    PrivateBus m_bus{m_home.root()};
};

TEST_F(CliMode, RunsTheNoltBesideItAndEndsWithItsExitCode) {
    write_script(app_folder() / "nolt", k_fake_nolt);
    write_script(app_folder() / "ffmpeg", "exit 0\n");
    write_script(app_folder() / "nolt-diarize", "exit 0\n");

    // The first argument looks like a link for the application itself and the second holds a
    // space; both have to reach nolt whole and in order. Code 42 differs from the script's default
    // of 0, so it shows that the exit code was passed on.
    CliApp app = start({"orlavinth://auth/callback", "two words", "devices"}, {{"FAKE_NOLT_EXIT", "42"}});
    const auto status = app.wait_for_exit();
    ASSERT_TRUE(status) << "still running\n" << app.err();
    EXPECT_EQ(status->code(), std::optional(42)) << status->describe() << "\n" << app.err();

    // Traced through the script: "windows line\r\n" loses its carriage return, the byte \377
    // (0xff) comes through unchanged, and the last line gains a line feed. One unbroken text also
    // fixes the order, while HasSubstr leaves room for other output around it.
    EXPECT_THAT(app.out(), HasSubstr("arg [orlavinth://auth/callback]\n"
                                     "arg [two words]\n"
                                     "arg [devices]\n"
                                     "ffmpeg [" +
                                     (app_folder() / "ffmpeg").string() +
                                     "]\n"
                                     "diarize [" +
                                     (app_folder() / "nolt-diarize").string() +
                                     "]\n"
                                     "stdin [typed line]\n"
                                     "windows line\n"
                                     "\xff not utf-8\n"
                                     "last line without a line feed\n"));
    EXPECT_THAT(app.err(), HasSubstr("from stderr\n"));
    EXPECT_THAT(app.err(), ::testing::Not(HasSubstr("from stderr\r")));
}

TEST_F(CliMode, WithoutCompanionsNoltGetsNoPathsAndStillRuns) {
    write_script(app_folder() / "nolt", k_fake_nolt);
    // No ffmpeg beside it, on PATH or in the working folder.
    CliApp app = start({"devices"}, {{"PATH", empty_folder().string()}});
    const auto status = app.wait_for_exit();
    ASSERT_TRUE(status) << "still running\n" << app.err();
    EXPECT_EQ(status->code(), std::optional(0)) << status->describe() << "\n" << app.err();
    // "${VAR-unset}" prints "unset" for a variable that does not exist and nothing for an empty
    // one, so "[unset]" also rules out that an empty path was passed.
    EXPECT_THAT(app.out(), HasSubstr("arg [devices]\nffmpeg [unset]\ndiarize [unset]\n"));
}

TEST_F(CliMode, FindsNoltOnPathWhenNoneIsBesideIt) {
    const fs::path tools = m_home.root() / "tools";
    write_script(tools / "nolt", k_fake_nolt);
    // PATH holds this folder alone and no nolt lies beside the application, so code 5 has to come
    // from this script.
    CliApp app = start({"--version-of-nolt"}, {{"PATH", tools.string()}, {"FAKE_NOLT_EXIT", "5"}});
    const auto status = app.wait_for_exit();
    ASSERT_TRUE(status) << "still running\n" << app.err();
    EXPECT_EQ(status->code(), std::optional(5)) << status->describe() << "\n" << app.err();
    EXPECT_THAT(app.out(), HasSubstr("arg [--version-of-nolt]\n"));
}

TEST_F(CliMode, PassesItsOwnLookingOptionsToNoltToo) {
    write_script(app_folder() / "nolt", k_fake_nolt);
    const std::vector<std::string> cases[] = {{"--version"}, {"--version", "--help"}};
    for (const auto& args : cases) {
        // Exit code 7 tells the script's end from that of an application that answers --version
        // itself and ends with 0.
        CliApp app = start(args, {{"FAKE_NOLT_EXIT", "7"}});
        const auto status = app.wait_for_exit();
        ASSERT_TRUE(status) << "still running\n" << app.err();
        EXPECT_EQ(status->code(), std::optional(7)) << status->describe() << "\n" << app.err();
        std::string expected;
        for (const auto& arg : args) expected += "arg [" + arg + "]\n";
        // In the second case the text is "arg [--version]\narg [--help]\nffmpeg [": its tail shows
        // that no argument was added after the given ones.
        EXPECT_THAT(app.out(), HasSubstr(expected + "ffmpeg ["));
        EXPECT_THAT(app.out(), ::testing::Not(HasSubstr("orlavinth ")));
    }
}

TEST_F(CliMode, WithoutNoltTheApplicationKeepsRunningWithoutATray) {
    // The watcher is there before the application starts, so a tray item would have somewhere to
    // register and the empty list at the end means something.
    const FakeWatcher watcher(m_bus.address());
    CliApp app =
        start({"devices"},
              {{"PATH", empty_folder().string()}, {"ORLAVINTH_TEST_HOOKS", "1"}, {"ORLAVINTH_STARTUP_PROBE", "1"}});
    const auto logged_error = [&] {
        for (const LogEvent& event : m_home.log_events())
            if (event.level == "ERROR" && event.message.starts_with("Error: nolt binary not found")) return true;
        return false;
    };
    // An application that has ended stops the wait early, and the next check then tells the two
    // outcomes apart.
    ASSERT_TRUE(eventually([&] { return logged_error() || !app.running(); })) << app.err();
    EXPECT_TRUE(logged_error()) << app.err();
    // Its page still reaches the core after the failure: the application lives on.
    ASSERT_TRUE(eventually([&] { return app.out().find("MARK first-invoke") != std::string::npos || !app.running(); }));
    EXPECT_TRUE(app.running()) << app.err();
    // A round trip through the host: a tray offered before would have registered by now.
    const BusConnection bus(m_bus.address());
    ASSERT_TRUE(bus.property("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                             "RegisteredStatusNotifierItems"));
    EXPECT_THAT(watcher.items(), ::testing::IsEmpty());
    // The application is expected to be still running here, so the test has to end it.
    app.terminate();
}

}  // namespace
}  // namespace orlavinth::test
