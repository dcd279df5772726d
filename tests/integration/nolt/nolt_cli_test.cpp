// nolt's command line and process life: what `devices` prints for the app, usage errors and exit codes, the
// command-line transcriber, and ending with its parent.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/build_info.hpp"
#include "fixtures/whisper/tiny_whisper.hpp"
#include "nolt_harness.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::test {
namespace {

using nlohmann::json;

// Puts the path of the binary in front of the arguments and gives the run 60 seconds. The exit
// code is not judged here, since several tests expect a failure.
ChildResult run_nolt(const std::vector<std::string>& args) {
    std::vector<std::string> argv{nolt_binary().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_child(argv, {.env = {}, .timeout = std::chrono::seconds(60)});
}

TEST(NoltCli, DevicesPrintsOneJsonArrayOfGpus) {
    const ChildResult r = run_nolt({"devices"});
    ASSERT_TRUE(r.succeeded()) << r.describe() << r.err;
    EXPECT_EQ(r.err, "");
    // With exceptions turned off, bad JSON gives a discarded value. The array check then fails and
    // prints the output, where a throw would lose it.
    const json devices = json::parse(r.out, nullptr, false);
    ASSERT_TRUE(devices.is_array()) << r.out;
    // An empty array passes, so the test also holds on a machine without a GPU. Otherwise the
    // index must equal the position in the array.
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const json& d = devices[i];
        SCOPED_TRACE(d.dump());
        EXPECT_EQ(d.at("index"), i);
        EXPECT_TRUE(d.at("name").is_string());
        EXPECT_TRUE(d.at("description").is_string()) << "null is refused by the app";
        EXPECT_TRUE(d.at("type") == "gpu" || d.at("type") == "igpu");
    }
}

// Searching backwards from position 0 can match only at the start. An empty prefix matches any
// string, so the usage cases need a separate check for empty output.
bool starts_with(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

// An empty out or err means that the stream must stay empty, not that its content is ignored.
struct UsageCase {
    std::vector<std::string> args;
    int exit_code;
    std::string out;  // how stdout begins
    std::string err;  // how stderr begins
};

TEST(NoltCli, AnswersEachCommandLineWithItsExitCode) {
    // Usage errors end with 2, while a start or a run that fails later ends with 1, as the tests
    // below expect. Port 70000 is refused because ports end at 65535.
    const std::vector<UsageCase> cases{
        {{"--version"}, 0, "nolt " + orlavinth::build_info::version() + "\n", ""},
        {{"--help"}, 0, "usage: nolt <command>\n", ""},
        // A deep link is what the app passes on a first start by link; its code must not be echoed.
        {{"orlavinth://auth/callback?code=s3cret&state=x"},
         2,
         "",
         "error: unknown command 'orlavinth://auth/callback?...'\nusage: nolt <command>\n"},
        {{}, 2, "", "error: missing command\nusage: "},
        {{"serve", "--host", "0.0.0.0"}, 2, "", "error: --host must be a loopback address"},
        {{"serve", "--port", "70000"}, 2, "", "error: invalid port '70000'"},
        {{"serve", "--verbose"}, 2, "", "error: unknown option '--verbose'"},
        {{"devices", "--all"}, 2, "", "error: devices takes no arguments\n"},
        {{"transcribe", "audio.wav"}, 2, "", "error: transcribe needs --model"},
    };
    for (const UsageCase& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        const ChildResult r = run_nolt(c.args);
        // Checked apart from the code, so that a run ended by a signal is not taken for one that
        // chose its exit code.
        EXPECT_TRUE(r.exited) << r.describe();
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_TRUE(starts_with(r.out, c.out)) << r.out;
        EXPECT_TRUE(c.out.empty() ? r.out.empty() : r.out.back() == '\n') << r.out;
        EXPECT_TRUE(starts_with(r.err, c.err)) << r.err;
        EXPECT_TRUE(c.err.empty() ? r.err.empty() : r.err.find("s3cret") == std::string::npos) << r.err;
    }
}

TEST(NoltCli, TranscribePrintsTimedSegments) {
    TempDir dir;
    const auto model = dir / "ggml-tiny.bin";
    ASSERT_TRUE(write_tiny_whisper(model).ok());

    // The same recording as WAV and as MP3 must give the same line, so both input formats are
    // covered by one expectation.
    for (const char* file : {"jfk.wav", "jfk.mp3"}) {
        SCOPED_TRACE(file);
        const ChildResult r = run_nolt({"transcribe", "--model", model.string(), sample(file).string()});
        EXPECT_TRUE(r.succeeded()) << r.describe() << r.err;
        EXPECT_EQ(r.out, "[00:00:00.000 --> 00:00:01.000] Hello\n");
    }
    const ChildResult missing = run_nolt({"transcribe", "--model", (dir / "absent.bin").string(), sample("jfk.wav")});
    // A missing model is found only after the command line has been accepted, hence 1 and not 2.
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "error: Model file not found: " + (dir / "absent.bin").string() + "\n");
}

TEST(NoltCli, ABusyPortFailsTheStartWithOneStderrLine) {
    TempDir dir;
    // Has to stay alive until the second run is over, because it is what keeps the port busy.
    const NoltServer first(dir.path());
    const ChildResult second = run_nolt({"serve", "--port", std::to_string(first.port())});
    EXPECT_EQ(second.exit_code, 1) << second.describe();
    EXPECT_EQ(second.out, "") << "no ready line";
    EXPECT_TRUE(starts_with(second.err, "error: cannot listen on 127.0.0.1:" + std::to_string(first.port()) + ": "))
        << second.err;
    // The first line break must also be the last character. Empty output would pass this
    // comparison, since both sides wrap to the same value, but the check above rules it out.
    EXPECT_EQ(second.err.find('\n'), second.err.size() - 1) << "one line";
}

TEST(NoltCli, ServerEndsWhenItsParentIsGone) {
    // Orphans are re-parented to this process, so it can wait for nolt after the shell that started it has exited.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    TempDir dir;
    // The shell exits once nolt is up and serving.
    const ChildResult shell = run_child({"/bin/sh", "-c",
                                         "\"$0\" serve --port 0 </dev/null >\"$1\" 2>/dev/null & "
                                         "while ! [ -s \"$1\" ]; do sleep 0.05; done; echo $!",
                                         nolt_binary().string(), (dir / "ready").string()});
    ASSERT_TRUE(shell.succeeded()) << shell.err;
    // The shell prints just the process id of its background job. The server's own output goes to
    // the ready file, so it cannot mix with the number.
    const pid_t nolt = static_cast<pid_t>(std::stol(shell.out));

    // A guard against hanging for ever, not a measurement: nolt checks its parent once a second.
    int status = 0;
    pid_t ended = 0;
    // 600 rounds of 100 ms give about 60 seconds. waitpid returns 0 while nolt runs, its id once
    // it has ended and -1 on an error, and the last two both leave the loop.
    for (int i = 0; i < 600 && ended == 0; ++i) {
        ended = ::waitpid(nolt, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Kills and reaps the server before failing, so that it does not outlive the test.
    if (ended == 0) {
        ::kill(nolt, SIGKILL);
        ::waitpid(nolt, &status, 0);
        FAIL() << "nolt kept running without its parent";
    }
    // Catches the -1 of a failed waitpid, after which status would say nothing about nolt.
    ASSERT_EQ(ended, nolt);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace orlavinth::test
