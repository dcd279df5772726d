/*
 * Runs real child processes to check spawning, output relay, exit statuses, descriptor
 * inheritance, killing and reaping. Most tests fill in SpawnOptions, spawn a Child and then wait
 * on it; run_and_capture covers those that need just the status and the collected output. Output
 * sinks are fed while the child runs, and the tests rely on wait() returning after the last line
 * was delivered. Several tests then look at the pid or at /proc to confirm what the kernel sees,
 * not just what the Child object reports. Linux is required, because of /proc and pidfds.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/process.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::process {
namespace {

using namespace std::chrono_literals;

// The whole script is one argument, so the shell does the splitting and quoting.
std::vector<std::string> sh(const std::string& script) {
    return {"/bin/sh", "-c", script};
}

// The pid names no process any more: reaped, not merely dead.
bool pid_gone(pid_t pid) {
    // Signal 0 delivers nothing and just checks that the pid exists. A dead child that was not
    // waited for still has its pid, so ESRCH appears only once it is reaped.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Collects lines from a reader thread; lets a test wait for one to arrive.
class LineLog {
public:
    // The sink keeps a pointer to this object, so the log must outlive the child; the tests
    // declare it first. Each line is copied because the view is not kept beyond the callback.
    OutputSink sink() {
        return OutputSink::lines([this](std::string_view line) {
            std::lock_guard lock(m_mutex);
            m_lines.emplace_back(line);
            m_changed.notify_all();
        });
    }
    // Takes a zero-based index and blocks without a time limit, so ask only for a line the script
    // is certain to print.
    std::string wait_for_line(std::size_t index) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_lines.size() > index; });
        return m_lines[index];
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

TEST(Process, CapturesMoreThanAPipeBufferOnBothStreamsAtOnce) {
    // Both writers run at the same time, so a reader that drains one stream before the other deadlocks.
    auto r = run_and_capture(sh("(yes out | head -n 200000) & (yes err | head -n 150000 >&2); wait"));
    ASSERT_TRUE(r.ok()) << r.error().chain();
    EXPECT_TRUE(r->status.success());
    // Each line is four bytes with its newline, so this stream carries 800000 bytes and the other
    // 600000, far beyond a default Linux pipe buffer of 64 KiB.
    EXPECT_EQ(r->out.size(), 200000u * 4);
    EXPECT_EQ(r->err.size(), 150000u * 4);
    EXPECT_EQ(r->out.substr(0, 8), "out\nout\n");
    EXPECT_EQ(r->err.substr(r->err.size() - 8), "err\nerr\n");
}

TEST(Process, LineCallbacksReceiveEveryLineOfALargeOutputInOrder) {
    // Plain variables without a lock: they are read after wait() has returned, when no more
    // callbacks are expected.
    std::size_t count = 0;
    bool in_order = true;
    SpawnOptions o;
    o.stdout_sink = OutputSink::lines([&](std::string_view line) {
        // The count before the increment is one less than the number due: the first line is
        // compared with "1" while count is 0. A lost, repeated or swapped line clears the flag for
        // good.
        in_order = in_order && line == std::to_string(count + 1);
        ++count;
    });
    o.stderr_sink = OutputSink::lines([](std::string_view) {});
    auto child = Child::spawn({"seq", "1", "100000"}, o);
    ASSERT_TRUE(child.ok()) << child.error().chain();
    auto status = child->wait();
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(count, 100000u);
    EXPECT_TRUE(in_order);
}

TEST(Process, LinesAreRelayedAsRawBytesNotRequiredToBeUtf8) {
    LineLog out;
    SpawnOptions o;
    o.stdout_sink = out.sink();
    // The raw string leaves the octal escapes for the shell's printf to turn into bytes. Neither
    // 0xFF 0xFE nor a lone 0x80 is valid UTF-8.
    auto child = Child::spawn(sh(R"(printf '\377\376abc\n\200\nafter\r\nlast')"), o);
    ASSERT_TRUE(child.ok());
    ASSERT_TRUE(child->wait().ok());
    // Lines end at the newline alone, so the carriage return stays, and the unterminated "last" is
    // delivered when the stream ends. The first literal is split because "abc" would otherwise be
    // read as more digits of the hex escape.
    EXPECT_EQ(out.lines(), (std::vector<std::string>{"\xff\xfe"
                                                     "abc",
                                                     "\x80", "after\r", "last"}));
}

TEST(Process, ExitCodeAndSignalAreDistinguished) {
    // Exactly one of code and signal is set in each row, as a process either exits or is ended by
    // a signal.
    struct Case {
        std::string script;
        std::optional<int> code;
        std::optional<int> signal;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"exit 0", 0, std::nullopt, "exit status: 0"},
        {"exit 3", 3, std::nullopt, "exit status: 3"},
        {"kill -TERM $$", std::nullopt, SIGTERM, "signal: 15 (SIGTERM)"},
        {"kill -KILL $$", std::nullopt, SIGKILL, "signal: 9 (SIGKILL)"},
    };
    for (const auto& c : cases) {
        auto r = run_and_capture(sh(c.script));
        ASSERT_TRUE(r.ok()) << c.script;
        EXPECT_EQ(r->status.code(), c.code) << c.script;
        EXPECT_EQ(r->status.signal(), c.signal) << c.script;
        // An empty optional never equals 0, so the signal rows expect success() to be false.
        EXPECT_EQ(r->status.success(), c.code == 0) << c.script;
        EXPECT_EQ(r->status.describe(), c.text) << c.script;
    }
}

TEST(Process, EnvironmentOverridesAndRemovalsReachTheChild) {
    ::setenv("ORLAVINTH_TEST_KEPT", "kept", 1);
    ::setenv("ORLAVINTH_TEST_GONE", "present", 1);
    ::setenv("ORLAVINTH_TEST_CHANGED", "old", 1);
    SpawnOptions o;
    // An entry with a value sets the variable and one with nullopt removes it; a variable not
    // listed, such as ORLAVINTH_TEST_KEPT, is inherited.
    o.env = {{"ORLAVINTH_TEST_CHANGED", "new"}, {"ORLAVINTH_TEST_GONE", std::nullopt}, {"ORLAVINTH_TEST_ADDED", "a b"}};
    // The form `${NAME-unset}` gives "unset" only for a variable that does not exist. One that was
    // merely emptied would print nothing, so removal and emptying are told apart.
    auto r = run_and_capture(sh(R"(printf '%s|%s|%s|%s' "$ORLAVINTH_TEST_KEPT" "${ORLAVINTH_TEST_GONE-unset}" )"
                                R"("$ORLAVINTH_TEST_CHANGED" "$ORLAVINTH_TEST_ADDED")"),
                             o);
    ::unsetenv("ORLAVINTH_TEST_KEPT");
    ::unsetenv("ORLAVINTH_TEST_GONE");
    ::unsetenv("ORLAVINTH_TEST_CHANGED");
    // Checked after the variables are removed, because a failing ASSERT returns at once and would
    // leave them set for later tests.
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->out, "kept|unset|new|a b");
}

TEST(Process, WorkingFolderIsTheChildsOwn) {
    test::TempDir dir;
    SpawnOptions o;
    o.working_dir = dir.path();
    auto r = run_and_capture({"pwd"}, o);
    ASSERT_TRUE(r.ok());
    // Links in the temporary path are resolved first, since pwd reports the real location of the
    // folder.
    EXPECT_EQ(r->out, std::filesystem::canonical(dir.path()).string() + "\n");
}

// A child's descriptor table once its program has started. posix_spawn returns after the exec, but the new
// program's loader still opens its libraries for a moment, and on a busy machine that moment may last seconds; an
// inherited descriptor stays, so the table is read until it matches, for at most a minute.
std::set<std::string> settled_fds(pid_t pid, const std::set<std::string>& expected) {
    const auto give_up = std::chrono::steady_clock::now() + 1min;
    for (;;) {
        // A new set on each round, so descriptors that the loader has closed since do not linger
        // in the result.
        std::set<std::string> fds;
        std::error_code ec;
        // With the error code, an unreadable folder yields no entries instead of an exception, so
        // the loop simply tries again.
        for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
            fds.insert(e.path().filename().string());
        // On timeout the last table seen is returned, so the caller's comparison fails and shows
        // which descriptors differ.
        if (fds == expected || std::chrono::steady_clock::now() > give_up) return fds;
        std::this_thread::sleep_for(10ms);
    }
}

TEST(Process, ChildInheritsNoDescriptorButItsStandardStreams) {
    // A descriptor opened without O_CLOEXEC, as a careless library would, and another child's pipes.
    int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    SpawnOptions busy;
    busy.stdin_mode = StdinMode::pipe;
    // Kept alive during the second spawn, so this process still holds the write end of its stdin
    // pipe, a candidate for leaking.
    auto other = Child::spawn({"sleep", "1000"}, busy);
    ASSERT_TRUE(other.ok());

    SpawnOptions o;
    o.stdin_mode = StdinMode::pipe;
    o.stderr_mode = OutputMode::null;
    auto child = Child::spawn({"sleep", "1000"}, o);
    ASSERT_TRUE(child.ok());
    // The leaked descriptor stays open until the table has been read; closing it before the spawn
    // would leave nothing to inherit.
    const std::set<std::string> fds = settled_fds(child->pid(), {"0", "1", "2"});
    ::close(leaked);
    EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2"}));
}

TEST(Process, PassedDescriptorsArriveUnderTheirNumbersAndNoOtherDoes) {
    test::TempDir dir;
    const auto open_file = [&](const std::string& name) {
        std::ofstream(dir / name) << name;
        // O_CLOEXEC means the child gets these files only through passed_fds, not by plain
        // inheritance.
        return ::open((dir / name).c_str(), O_RDONLY | O_CLOEXEC);
    };
    const int first = open_file("first");
    const int second = open_file("second");
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    // Opened without O_CLOEXEC and numbered below the highest passed descriptor: still not the child's.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    // If first, second and leaked are 3, 4 and 5, this is 6. The child must then hold 3 and 6 but
    // neither 4 nor 5, so closing just the numbers above the highest passed one is not enough.
    const int high = leaked + 1;

    SpawnOptions o;
    // Each pair is our descriptor followed by its number in the child. When first is already 3,
    // both numbers are equal, and a plain dup2 would do nothing and leave close-on-exec set.
    o.passed_fds = {{second, high}, {first, 3}};
    auto child = Child::spawn({"sleep", "1000"}, o);
    ::close(leaked);
    ASSERT_TRUE(child.ok()) << child.error().chain();
    const std::string fd_dir = "/proc/" + std::to_string(child->pid()) + "/fd/";
    const std::set<std::string> expected{"0", "1", "2", "3", std::to_string(high)};
    EXPECT_EQ(settled_fds(child->pid(), expected), expected);
    // The /proc links name the file behind each number, which catches two descriptors that arrived
    // swapped.
    EXPECT_EQ(std::filesystem::read_symlink(fd_dir + "3"), std::filesystem::canonical(dir / "first"));
    EXPECT_EQ(std::filesystem::read_symlink(fd_dir + std::to_string(high)), std::filesystem::canonical(dir / "second"));

    SpawnOptions onto_stdout;
    // The standard streams have their own options, so number 1 is refused as a target.
    onto_stdout.passed_fds = {{first, 1}};
    EXPECT_FALSE(Child::spawn({"sleep", "1000"}, onto_stdout).ok());
    ::close(first);
    ::close(second);
}

TEST(Process, OwnerDestructionKillsAndReapsTheChild) {
    // Kept outside the block, because the pid is checked after its owner is gone.
    pid_t pid = 0;
    {
        auto child = Child::spawn({"sleep", "1000"});
        ASSERT_TRUE(child.ok());
        pid = child->pid();
        EXPECT_FALSE(pid_gone(pid));
        auto running = child->try_wait();
        ASSERT_TRUE(running.ok());
        // A successful result holding an empty optional means the child is still running; an error
        // would be a different answer.
        EXPECT_FALSE(running->has_value());
    }
    // There is no waiting here, so the destructor must have both killed and reaped the child
    // before returning.
    EXPECT_TRUE(pid_gone(pid));
    auto live = live_children();
    EXPECT_EQ(std::count(live.begin(), live.end(), pid), 0);
}

TEST(Process, KillAllChildrenEndsEveryLiveChild) {
    auto a = Child::spawn({"sleep", "1000"});
    auto b = Child::spawn(sh("while :; do sleep 1; done"));
    ASSERT_TRUE(a.ok() && b.ok());
    // Pids are noted before the kill, to be checked independently of the Child objects.
    pid_t pa = a->pid();
    pid_t pb = b->pid();

    kill_all_children(AfterKillAll::allow_spawn);

    EXPECT_TRUE(pid_gone(pa));
    EXPECT_TRUE(pid_gone(pb));
    EXPECT_TRUE(live_children().empty());
    // The process is already reaped, yet its owner can still ask for the status, so the result
    // must have been kept for it.
    auto status = a->wait();
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status->signal(), SIGKILL);
    // Spawning still works when allowed.
    auto after = run_and_capture({"true"});
    ASSERT_TRUE(after.ok());
    EXPECT_TRUE(after->status.success());
}

TEST(ProcessDeathTest, KillAllChildrenAtExitRefusesNewChildren) {
    // The threadsafe style starts the test program afresh for the child instead of continuing from
    // a bare fork, which matters when reader threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runs in a separate process because refuse_spawn would otherwise stop later tests from
    // starting children. Failed expectations in there would not reach this process, so the checks
    // are gathered into one bool and returned as the exit code; _Exit ends it without running
    // destructors.
    EXPECT_EXIT(
        {
            auto a = Child::spawn({"sleep", "1000"});
            pid_t pa = a.ok() ? a->pid() : 0;
            kill_all_children(AfterKillAll::refuse_spawn);
            auto late = Child::spawn({"true"});
            bool ok = pa > 0 && pid_gone(pa) && !late.ok() &&
                      late.error().message() == "failed to start true: the application is exiting";
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Process, KillWithNewGroupAlsoEndsGrandchildren) {
    LineLog out;
    SpawnOptions o;
    o.group = ProcessGroup::new_group;
    o.stdout_sink = out.sink();
    // The shell prints the pid of its background sleep and then waits, so both processes are alive
    // when the kill comes.
    auto child = Child::spawn(sh("sleep 1000 & echo $!; wait"), o);
    ASSERT_TRUE(child.ok());
    pid_t grandchild = std::stoi(out.wait_for_line(0));
    // Not our child, so watch it through a pidfd rather than waiting for it.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, grandchild, 0U));
    ASSERT_GE(pidfd, 0);

    child->kill();

    pollfd p{pidfd, POLLIN, 0};
    // A pidfd becomes readable when its process ends, so poll returns 1. It returns 0 if the
    // grandchild is still running after 30 seconds.
    EXPECT_EQ(::poll(&p, 1, 30000), 1) << "the grandchild outlived the kill";
    ::close(pidfd);
    EXPECT_EQ(child->wait()->signal(), SIGKILL);
}

TEST(Process, GracefulKillLetsTheChildHandleSigterm) {
    struct Case {
        std::string trap;
        // The longest time allowed between SIGTERM and SIGKILL, not a fixed delay.
        std::chrono::milliseconds grace;
        std::optional<int> code;
        std::optional<int> signal;
    };
    // The first script exits with 7 well within its 30 seconds, so SIGKILL is never needed. The
    // second ignores SIGTERM, so after 100 ms it is killed and reports a signal instead of a code.
    const std::vector<Case> cases = {
        {"trap 'exit 7' TERM", 30s, 7, std::nullopt},
        {"trap '' TERM", 100ms, std::nullopt, SIGKILL},
    };
    for (const auto& c : cases) {
        LineLog out;
        SpawnOptions o;
        o.stdout_sink = out.sink();
        // "ready" is printed after the trap is set, so waiting for it ensures that SIGTERM cannot
        // arrive too early. The shell runs a trap once its current command ends, so the short
        // sleeps keep the reaction quick.
        auto child = Child::spawn(sh(c.trap + "; echo ready; while :; do sleep 0.05; done"), o);
        ASSERT_TRUE(child.ok());
        ASSERT_EQ(out.wait_for_line(0), "ready");
        child->kill(KillMode::graceful, c.grace);
        auto status = child->wait();
        ASSERT_TRUE(status.ok());
        EXPECT_EQ(status->code(), c.code) << c.trap;
        EXPECT_EQ(status->signal(), c.signal) << c.trap;
        EXPECT_TRUE(pid_gone(child->pid()));
    }
}

TEST(Process, StdinPipeFeedsTheChildAndAGoneChildGivesAnErrorNotSigpipe) {
    LineLog out;
    SpawnOptions o;
    o.stdin_mode = StdinMode::pipe;
    o.stdout_sink = out.sink();
    auto cat = Child::spawn({"cat"}, o);
    ASSERT_TRUE(cat.ok());
    ASSERT_TRUE(cat->write_stdin("one\ntwo\n").ok());
    // cat ends when its input ends; without this the wait below would not return.
    cat->close_stdin();
    ASSERT_TRUE(cat->wait()->success());
    EXPECT_EQ(out.lines(), (std::vector<std::string>{"one", "two"}));

    SpawnOptions closed;
    closed.stdin_mode = StdinMode::pipe;
    auto gone = Child::spawn({"true"}, closed);
    ASSERT_TRUE(gone.ok());
    // Waiting first makes certain that the reading end is gone before the write is tried.
    ASSERT_TRUE(gone->wait().ok());
    // Our SIGPIPE disposition is the default (terminate), so reaching this line is the check.
    auto w = gone->write_stdin(std::string(1 << 20, 'x'));
    ASSERT_FALSE(w.ok());
    EXPECT_NE(w.error().message().find("Broken pipe"), std::string::npos) << w.error().message();
}

TEST(Process, AThrowingCallbackFailsTheWaitButTheChildStillFinishes) {
    SpawnOptions o;
    // Throws on the very first line, while seq still has about 589 kB to write. The pipe cannot
    // hold that, so the rest must be drained or the pipe closed for the child to finish.
    o.stdout_sink = OutputSink::lines([](std::string_view) { throw std::runtime_error("disk full"); });
    auto child = Child::spawn({"seq", "1", "100000"}, o);
    ASSERT_TRUE(child.ok());
    auto status = child->wait();
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.error().message().find("disk full"), std::string::npos);
    // The failed wait must still reap the child; an error does not mean that it is left over.
    EXPECT_TRUE(pid_gone(child->pid()));
}

TEST(Process, StartFailuresAreErrors) {
    test::TempDir dir;
    std::ofstream(dir / "not-executable") << "#!/bin/sh\n";
    struct Case {
        std::vector<std::string> argv;
        std::string message;
    };
    // A path carries the system's reason in its message, while a bare name that the search does
    // not find is reported without one. An empty list is refused with its own message.
    const std::vector<Case> cases = {
        {{}, "cannot start a process from an empty argument list"},
        {{"orlavinth-no-such-program"}, "failed to start orlavinth-no-such-program"},
        {{(dir / "not-executable").string()},
         "failed to start " + (dir / "not-executable").string() + ": Permission denied"},
        {{(dir / "missing").string()}, "failed to start " + (dir / "missing").string() + ": No such file or directory"},
    };
    for (const auto& c : cases) {
        auto r = Child::spawn(c.argv);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message(), c.message);
    }
}

TEST(Process, FindInPathReturnsTheFirstExecutableRegularFile) {
    test::TempDir dir;
    // Writes a script that prints its own relative path, so running it tells which copy was found.
    // The permissions replace the file's mode entirely.
    auto make = [&](const std::string& rel, std::filesystem::perms perms) {
        std::filesystem::create_directories((dir / rel).parent_path());
        std::ofstream(dir / rel) << "#!/bin/sh\necho " << rel << "\n";
        std::filesystem::permissions(dir / rel, perms);
    };
    using P = std::filesystem::perms;
    make("a/tool", P::owner_all);
    make("b/tool", P::owner_all);
    make("a/data", P::owner_read | P::owner_write);
    make("b/data", P::owner_all);
    // Folders normally carry execute bits too, so a check of those alone would take this one for a
    // program.
    std::filesystem::create_directories(dir / "a/folder");
    std::filesystem::create_symlink(dir / "b/tool", dir / "a/link");

    const std::string a = (dir / "a").string();
    const std::string b = (dir / "b").string();
    struct Case {
        std::string name;
        std::string path_list;
        std::optional<std::filesystem::path> found;
    };
    // In the second row the missing folder and the empty entry are passed over and b is reached. A
    // name with a slash is not looked up, although a/tool does exist below the listed folder, and
    // the link is returned under its own path, not its target's.
    const std::vector<Case> cases = {
        {"tool", a + ":" + b, dir / "a/tool"},
        {"tool", "/nonexistent::" + b, dir / "b/tool"},
        {"data", a + ":" + b, dir / "b/data"},  // not executable in a
        {"data", a, std::nullopt},
        {"folder", a, std::nullopt},
        {"link", a, dir / "a/link"},
        {"a/tool", dir.path().string(), std::nullopt},
        {"", a, std::nullopt},
        {"tool", "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find_in_path(c.name, c.path_list), c.found) << c.name << " in " << c.path_list;
    }

    // Spawning a bare name searches the child's PATH.
    SpawnOptions o;
    // PATH is changed for the child alone, so the printed "b/tool" shows that the search used the
    // child's value and not this process's own.
    o.env = {{"PATH", b + ":/usr/bin:/bin"}};
    auto r = run_and_capture({"tool"}, o);
    ASSERT_TRUE(r.ok()) << r.error().chain();
    EXPECT_EQ(r->out, "b/tool\n");
}

}  // namespace
}  // namespace orlavinth::process
