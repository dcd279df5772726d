// The sidecar as a child process: ready handshake, failures and what they report, stderr capture, kill on release.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "sidecar_client/nolt.hpp"
#include "sidecar_fixtures.hpp"

namespace orlavinth::test {
namespace {

using nlohmann::json;

// The pid the fake logged at its start.
pid_t started_pid(const FakeSidecar& fake, std::size_t nth = 0) {
    // Counts start lines from zero and gives 0 if there is no such line. Callers must rule out 0
    // first: `kill` takes it as the caller's own process group, so `process_gone(0)` would be
    // false.
    std::size_t seen = 0;
    for (const auto& line : fake.log()) {
        if (!line.starts_with("start pid=")) continue;
        if (seen++ == nth) return static_cast<pid_t>(std::stol(line.substr(10)));
    }
    return 0;
}

TEST(SidecarProcess, StartsWithItsCompanionsAndDiesWithItsHandle) {
    // The default is what is checked here; the test runner sets the variable for the engines the tests run.
    ::unsetenv("OMP_WAIT_POLICY");
    FakeSidecar fake;
    // Neither companion has to exist: the paths are only handed on through the environment, and
    // the fake logs what it received.
    auto process = sidecar_client::spawn_nolt(fake.binary(), std::filesystem::path("/opt/ff/ffmpeg"),
                                              std::filesystem::path("/opt/nd/nolt-diarize"));
    ASSERT_TRUE(process.ok()) << process.error().chain();
    const sidecar_client::NoltProcess& p = **process;
    EXPECT_GT(p.port(), 0);
    EXPECT_EQ(p.base_url(), "http://127.0.0.1:" + std::to_string(p.port()));
    EXPECT_TRUE(p.is_running());
    ASSERT_TRUE(fake.wait_for_log("start"));
    // The engines' threads wait without spinning unless the user chose otherwise.
    EXPECT_EQ(fake.log().front(), "start pid=" + std::to_string(p.pid()) +
                                      " args=serve OMP_WAIT_POLICY=passive"
                                      " NOLT_FFMPEG_PATH=/opt/ff/ffmpeg NOLT_DIARIZE_PATH=/opt/nd/nolt-diarize");

    // Copied first, because `p` refers to the object that the reset destroys.
    const pid_t pid = p.pid();
    process->reset();
    // Checked without waiting, so the handle must both kill and reap the child before its
    // destructor returns.
    EXPECT_TRUE(process_gone(pid));
}

TEST(SidecarProcess, AWaitPolicyTheUserChoseStands) {
    ::setenv("OMP_WAIT_POLICY", "active", 1);
    FakeSidecar fake;
    auto process = fake.spawn();
    ASSERT_TRUE(process.ok()) << process.error().chain();
    ASSERT_TRUE(fake.wait_for_log("start"));
    // The spaces on both sides make this match the whole value and not just the start of a longer
    // one.
    EXPECT_THAT(fake.log().front(), ::testing::HasSubstr(" OMP_WAIT_POLICY=active "));
}

TEST(SidecarProcess, SetsNoCompanionVariableForACompanionNotFound) {
    FakeSidecar fake;
    // A null value removes the variable from the child's environment, so the result does not
    // depend on what the test runner has set. The fake logs a missing variable as "-".
    auto process = fake.spawn({.ready_timeout = std::chrono::seconds(30),
                               .extra_env = {{"NOLT_FFMPEG_PATH", std::nullopt}, {"NOLT_DIARIZE_PATH", std::nullopt}}});
    ASSERT_TRUE(process.ok()) << process.error().chain();
    ASSERT_TRUE(fake.wait_for_log("start"));
    EXPECT_TRUE(fake.log().front().ends_with(" NOLT_FFMPEG_PATH=- NOLT_DIARIZE_PATH=-"));
}

struct HandshakeCase {
    const char* name;
    json config;
    const char* message;  // the whole outermost message
};

TEST(SidecarProcess, AFailedHandshakeKillsTheChildAndReportsItsFirstStderrLine) {
    // The line is 4094 + 3 + 903 = 5000 bytes long, and the three-byte euro sign starts at offset
    // 4094. A cut at 4096 would keep two of its three bytes, so the whole character has to go and
    // 4094 remain.
    const std::string long_line = std::string(4094, 'a') + "\xE2\x82\xAC" + std::string(903, 'b') + "\n";
    // The script travels as JSON, which cannot hold a lone 0xFF byte, so `{xff}` marks its place,
    // and `{port}` that of the real port. Cases without stderr text expect the bare reason, with
    // no "nolt stderr" part after it.
    const HandshakeCase cases[] = {
        {"ends at once, one stderr line",
         {{"mode", "exit"}, {"ready", ""}, {"stderr", "error: cannot listen on 127.0.0.1:0\n"}},
         "failed to parse nolt ready signal: EOF while parsing a value at line 1 column 0\n\n"
         "nolt stderr: error: cannot listen on 127.0.0.1:0"},
        {"log line before the ready line",
         {{"ready", "starting up\n{\"status\":\"ready\",\"port\":{port}}\n"}},
         "failed to parse nolt ready signal: parse error at line 1, column 1: syntax error while parsing value - "
         "invalid literal; last read: 's'"},
        {"port out of range",
         {{"ready", "{\"status\":\"ready\",\"port\":70000}\n"}},
         "failed to parse nolt ready signal: invalid value: integer `70000`, expected u16"},
        {"fractional port",
         {{"ready", "{\"status\":\"ready\",\"port\":50123.5}\n"}},
         "failed to parse nolt ready signal: invalid type: floating point `50123.5`, expected u16"},
        {"no status", {{"ready", "{\"port\":{port}}\n"}}, "failed to parse nolt ready signal: missing field `status`"},
        {"ready line not UTF-8",
         {{"ready", "{\"status\":\"r{xff}\"}\n"}, {"stderr", "W odd bytes\n"}},
         "failed to read nolt ready signal: stream did not contain valid UTF-8\n\nnolt stderr: W odd bytes"},
        {"stderr line cut before a split character", {{"mode", "exit"}, {"ready", ""}, {"stderr", long_line}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSidecar fake(c.config);
        auto process = fake.spawn();
        ASSERT_FALSE(process.ok());
        // An empty message marks the case whose expected text is too long to write out; it is put
        // together here.
        if (std::string(c.message).empty()) {
            EXPECT_EQ(process.error().message(),
                      "failed to parse nolt ready signal: EOF while parsing a value at line 1 column 0\n\n"
                      "nolt stderr: " +
                          std::string(4094, 'a'));
        } else {
            EXPECT_EQ(process.error().message(), c.message);
        }
        // A failed spawn returns no handle, so the pid has to come from the log. The child must be
        // gone by the time the error is returned, as nobody is left to end it.
        const pid_t pid = started_pid(fake);
        ASSERT_NE(pid, 0);
        EXPECT_TRUE(process_gone(pid));
    }
}

TEST(SidecarProcess, AReadFailureWithASilentStderrKeepsTheReasonAsItsCause) {
    // With stderr to quote, the reason is joined into the message. Here there is none, so the
    // message stays short and the reason moves to the cause.
    FakeSidecar fake(json{{"ready", "{xff}\n"}});
    auto process = fake.spawn();
    ASSERT_FALSE(process.ok());
    EXPECT_EQ(process.error().message(), "failed to read nolt ready signal");
    ASSERT_NE(process.error().cause(), nullptr);
    EXPECT_EQ(process.error().cause()->message(), "stream did not contain valid UTF-8");
}

TEST(SidecarProcess, ASidecarThatNeverAnswersIsKilledAtTheTimeLimit) {
    FakeSidecar fake(json{{"mode", "hang"}, {"stderr", "I still loading\n"}});
    // However long the fake takes to start, its time runs out only once it has written to stderr and gone quiet.
    const auto held_at = std::chrono::steady_clock::now();
    // Time stands still at `held_at` until the fake logs that it hangs, then jumps to the real
    // time, so a slow start does not use up the 300 ms. The one-minute bound releases the clock
    // even if that line never comes, so the spawn can still end.
    const auto clock = [&] {
        const auto now = std::chrono::steady_clock::now();
        return fake.logged("hanging") || now - held_at > std::chrono::minutes(1) ? now : held_at;
    };
    auto process = fake.spawn({.ready_timeout = std::chrono::milliseconds(300), .extra_env = {}, .clock = clock});
    ASSERT_FALSE(process.ok());
    EXPECT_EQ(process.error().message(),
              "failed to read nolt ready signal: no ready line within 0.3 s\n\nnolt stderr: I still loading");
    const pid_t pid = started_pid(fake);
    ASSERT_NE(pid, 0);
    EXPECT_TRUE(process_gone(pid));
}

TEST(SidecarProcess, KeepsTheStartOfStderrAndOnlyLogsTheRest) {
    // The first two lines take 8000 + 1 + 1000 = 9001 bytes and are kept whole, while the short
    // third is dropped whole. So the limit acts between lines here and does not cut the second
    // one, and the last newline is not part of the text.
    const std::string first(8000, 'a');
    const std::string second(1000, 'b');
    FakeSidecar fake(json{{"mode", "exit"}, {"stderr", first + "\n" + second + "\n" + "third line\n"}});
    auto process = fake.spawn();
    ASSERT_TRUE(process.ok()) << process.error().chain();
    // Once it has ended and been reaped, everything it wrote has been read.
    ASSERT_TRUE(eventually([&] { return !(*process)->is_running(); }));
    EXPECT_EQ((*process)->captured_stderr(), first + "\n" + second);
}

}  // namespace
}  // namespace orlavinth::test
