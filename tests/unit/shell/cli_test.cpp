// Command-line mode against a fake nolt: what reaches the application's streams, the arguments and environment
// nolt gets, and the exit code the application ends with.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/line_relay.hpp"
#include "base/process.hpp"
#include "shell/cli.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::test {
namespace {

namespace fs = std::filesystem;

// Binary mode and one copy of the whole buffer keep carriage returns and bytes that are not UTF-8
// as they are on disk. A file that cannot be opened reads as an empty string.
std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The unnamed stream is destroyed at the end of its statement, so the script is complete and
// closed before anything runs it: Linux can refuse to execute a file still open for writing.
// owner_all adds the execute bit.
void write_script(const fs::path& file, const std::string& body) {
    std::ofstream(file, std::ios::binary) << "#!/bin/sh\n" << body;
    fs::permissions(file, fs::perms::owner_all);
}

// Where one run's streams go: files the test reads afterwards.
struct Streams {
    explicit Streams(const TempDir& dir) : out_path(dir / "out"), err_path(dir / "err") {
        // O_TRUNC empties what an earlier run in the same folder left, so a test may run nolt
        // several times and each read shows the latest run alone.
        out.reset(::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        err.reset(::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    }
    fs::path out_path;
    fs::path err_path;
    process::UniqueFd out;
    process::UniqueFd err;
};

struct RelayCase {
    const char* name;
    std::string input;
    std::string expected;
};

// A carriage return belongs to the line end only when a line feed follows it directly: "one\r\n"
// loses it, while "end\r" keeps it and gains the missing line feed, giving "end\r\n".
TEST(LineRelay, PassesLinesOnWithLineFeedsOnly) {
    const std::vector<RelayCase> cases{
        {"plain lines", "one\ntwo\n", "one\ntwo\n"},
        {"carriage return before the line feed", "one\r\ntwo\r\n", "one\ntwo\n"},
        {"last line without a line feed", "one\nlast", "one\nlast\n"},
        {"empty lines stay", "\n\r\n\n", "\n\n\n"},
        {"a carriage return inside a line stays", "a\rb\n", "a\rb\n"},
        {"a lone carriage return at the end is no line end", "end\r", "end\r\n"},
        {"bytes that are not UTF-8", "\xff\xfe\x80 raw\r\nnext\n", "\xff\xfe\x80 raw\nnext\n"},
        {"nothing", "", ""},
    };
    for (const RelayCase& c : cases) {
        // Whole, and one byte at a time: where the reads split the stream must not matter.
        for (const bool bytewise : {false, true}) {
            const TempDir dir;
            Streams streams(dir);
            LineRelay relay(streams.out.get());
            if (bytewise) {
                // One-byte pieces split each "\r\n" between two calls, so the relay has to
                // remember the return. The view points at the loop variable and is good for this
                // call only.
                for (const char ch : c.input) relay.feed(std::string_view(&ch, 1));
            } else {
                relay.feed(c.input);
            }
            // Until the end is announced, the last byte of "end\r" could still be half of a line
            // end, so the file is read only after this call.
            relay.finish();
            EXPECT_EQ(read_bytes(streams.out_path), c.expected) << c.name << (bytewise ? ", byte by byte" : "");
        }
    }
}

TEST(LineRelay, PassesAVeryLongLineOnUnchanged) {
    // Three full holds and 7 bytes over, so the end of the line does not fall on a multiple of the
    // hold size.
    const std::string line(3 * k_relay_hold_bytes + 7, 'x');
    const TempDir dir;
    Streams streams(dir);
    LineRelay relay(streams.out.get());
    // The carriage return arrives exactly where a piece is passed on, its line feed with the next read.
    relay.feed(line.substr(0, k_relay_hold_bytes - 1) + "\r");
    // The first call gave k_relay_hold_bytes - 1 letters and the return, exactly one hold. This
    // line feed must still cancel that return, and the long line follows in the same piece.
    relay.feed("\n" + line);
    relay.feed("\r\n");
    relay.finish();
    EXPECT_EQ(read_bytes(streams.out_path), line.substr(0, k_relay_hold_bytes - 1) + "\n" + line + "\n");
}

class CliTest : public ::testing::Test {
protected:
    fs::path nolt() const { return m_dir / "nolt"; }

    struct Run {
        // Exit statuses run from 0 to 255, so -1 cannot be mistaken for one.
        int code = -1;
        std::string out;
        std::string err;
    };
    // The files are read as soon as run_cli_nolt returns, so the tests depend on both streams
    // being relayed completely by then.
    Run run(const shell::CliNoltCommand& command) {
        Streams streams(m_dir);
        Result<int> code = shell::run_cli_nolt(command, streams.out.get(), streams.err.get());
        // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile
        // in a function that returns a Run.
        EXPECT_TRUE(code.ok()) << (code.ok() ? "" : code.error().chain());
        return {code.ok() ? *code : -1, read_bytes(streams.out_path), read_bytes(streams.err_path)};
    }

    TempDir m_dir;
};

TEST_F(CliTest, RelaysOutputAndEndsWithTheExitCode) {
    // The doubled backslashes leave the escapes to the shell's printf, which turns \377\376 into
    // the bytes 0xff 0xfe; neither can occur in UTF-8. Each stream ends without a line feed, so
    // both relays have to add one.
    write_script(nolt(),
                 "printf 'first\\n'\n"
                 "printf 'windows line\\r\\n'\n"
                 "printf 'to stderr\\r\\n' >&2\n"
                 "printf '\\377\\376 not utf-8\\n'\n"
                 "printf 'after the bad line\\n'\n"
                 "printf 'last err' >&2\n"
                 "printf 'no line feed at the end'\n"
                 "exit 7\n");
    const Run result = run({nolt(), {}, std::nullopt, std::nullopt});
    EXPECT_EQ(result.code, 7);
    EXPECT_EQ(result.out, "first\nwindows line\n\xff\xfe not utf-8\nafter the bad line\nno line feed at the end\n");
    EXPECT_EQ(result.err, "to stderr\nlast err\n");
}

TEST_F(CliTest, PassesEachArgumentUnchanged) {
    // The quoted "$@" keeps each argument whole and the brackets make an empty one visible as [].
    // Joining and splitting the arguments again would break "two words" in two and lose the last
    // one.
    write_script(nolt(), "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
    const Run result =
        run({nolt(), {"devices", "two words", "orlavinth://auth/callback?x=1", ""}, std::nullopt, std::nullopt});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, "[devices]\n[two words]\n[orlavinth://auth/callback?x=1]\n[]\n");
}

TEST_F(CliTest, SetsTheCompanionPathsOnlyWhenTheyWereFound) {
    // ${NAME-unset}, without a colon, prints "unset" only for a variable that does not exist; one
    // set to an empty value would print as nothing.
    write_script(nolt(),
                 "printf 'ffmpeg=%s\\n' \"${NOLT_FFMPEG_PATH-unset}\"\n"
                 "printf 'diarize=%s\\n' \"${NOLT_DIARIZE_PATH-unset}\"\n");
    struct Case {
        const char* name;
        std::optional<fs::path> ffmpeg;
        std::optional<fs::path> diarize;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"neither", std::nullopt, std::nullopt, "ffmpeg=unset\ndiarize=unset\n"},
        {"ffmpeg only", fs::path("/opt/x/ffmpeg"), std::nullopt, "ffmpeg=/opt/x/ffmpeg\ndiarize=unset\n"},
        {"both", fs::path("/opt/x/ffmpeg"), fs::path("/opt/x/nolt-diarize"),
         "ffmpeg=/opt/x/ffmpeg\ndiarize=/opt/x/nolt-diarize\n"},
    };
    // The test's own environment must not answer for the application.
    ::unsetenv("NOLT_FFMPEG_PATH");
    ::unsetenv("NOLT_DIARIZE_PATH");
    for (const Case& c : cases) EXPECT_EQ(run({nolt(), {}, c.ffmpeg, c.diarize}).out, c.expected) << c.name;

    // A value the application inherited stays when nothing was found.
    ::setenv("NOLT_FFMPEG_PATH", "/inherited/ffmpeg", 1);
    EXPECT_EQ(run({nolt(), {}, std::nullopt, std::nullopt}).out, "ffmpeg=/inherited/ffmpeg\ndiarize=unset\n");
    ::unsetenv("NOLT_FFMPEG_PATH");
}

TEST_F(CliTest, ASignalEndingNoltGivesTheShellsCode) {
    // $$ is the script's own process id, so nolt itself dies of signal 9 and leaves no exit
    // status. The expected 137 is how a shell reports that.
    write_script(nolt(), "kill -9 $$\n");
    EXPECT_EQ(run({nolt(), {}, std::nullopt, std::nullopt}).code, 128 + 9);
}

TEST_F(CliTest, AClosedOutputDoesNotStopNolt) {
    // Plenty more than a pipe holds, so a relay that stopped reading would block or kill the writer.
    write_script(nolt(),
                 "i=0\nwhile [ $i -lt 20000 ]; do printf 'line %s of the output\\n' $i; i=$((i+1)); done\n"
                 "exit 3\n");
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::close(fds[0]);  // nobody reads: every write fails with EPIPE
    const process::UniqueFd write_end(fds[1]);
    const process::UniqueFd err(::open((m_dir / "err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    // The script writes at least 20000 times 21 bytes, 420,000 in all. A write to a pipe without a
    // reader also raises SIGPIPE, which by default ends the process, so this call returns only if
    // that signal is kept from doing so.
    Result<int> code = shell::run_cli_nolt({nolt(), {}, std::nullopt, std::nullopt}, write_end.get(), err.get());
    ASSERT_TRUE(code.ok()) << code.error().chain();
    // The script reaches "exit 3" only after its loop, so this code shows that every line was
    // written.
    EXPECT_EQ(*code, 3) << "nolt ran to its end";
}

TEST_F(CliTest, ANoltThatCannotStartIsAnError) {
    // A file made by ofstream has no execute permission, so the path exists but the system refuses
    // to run it.
    std::ofstream(nolt()) << "not executable";
    Streams streams(m_dir);
    Result<int> code =
        shell::run_cli_nolt({nolt(), {}, std::nullopt, std::nullopt}, streams.out.get(), streams.err.get());
    ASSERT_FALSE(code.ok());
    EXPECT_TRUE(code.error().message().starts_with("failed to spawn nolt: ")) << code.error().message();
}

}  // namespace
}  // namespace orlavinth::test
