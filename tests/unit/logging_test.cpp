/*
 * Runs the logging module from setup to the bytes it writes: filters, JSON lines in the file, text
 * lines on the console, spans, error chains and redaction. The installed logging is shared by the
 * whole process, so Capture resets it when built and when destroyed, and tests using it cannot
 * overlap in one process. A test builds a Capture, calls setup or install, logs, and then reads
 * the outputs back. install also records how long both outputs are after setup, so that later
 * reads return only the test's own events.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "base/logging.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::logging {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using namespace std::chrono;

// 2026-01-31T08:15:02.123456Z
system_clock::time_point fixed_time() {
    // Each event of a test gets this same stamp, which lets whole lines be compared as text.
    return sys_days{year{2026} / 1 / 31} + hours{8} + minutes{15} + seconds{2} + microseconds{123456};
}

std::string read_file(const fs::path& path) {
    // A file that cannot be opened reads as empty text, so callers cannot tell a missing file from
    // an empty one.
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // The newline at the end of the text adds no empty last line: "a\nb\n" gives two lines, which
    // the line counts below rely on.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Logging installed into a private folder: the file output in log.txt, the console output in console.txt.
class Capture {
public:
    Capture() {
        m_console_fd = ::open(console_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
        // Clears whatever an earlier test left installed, since setup fails while logging is in
        // place.
        reset_logging_for_tests();
    }
    ~Capture() {
        // The reset comes before the close, so that no installed logging still holds a descriptor
        // number that the system may give to another file.
        reset_logging_for_tests();
        ::close(m_console_fd);
    }
    // A copy would close the same descriptor a second time.
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // Hands the result back, so a test can check it. It leaves both marks at 0, so file_text()
    // would then include the lines that setup itself writes.
    Result<void> setup(std::optional<std::string> variable, bool colors = false) {
        Options options;
        options.filter_variable = std::move(variable);
        options.console_colors = colors;
        options.console_fd = m_console_fd;
        options.clock = fixed_time;
        return setup_logging(log_path(), std::move(options));
    }
    void install(std::optional<std::string> variable, bool colors = false) {
        // A failed ASSERT leaves only install(), not the calling test, which carries on with both
        // marks at 0.
        ASSERT_TRUE(setup(std::move(variable), colors).ok());
        // With the default filter, setup has already put two DEBUG lines in the file; the marks
        // are byte offsets that skip them.
        m_file_mark = read_file(log_path()).size();
        m_console_mark = read_file(console_path()).size();
    }

    fs::path log_path() const { return m_dir / "log.txt"; }
    fs::path console_path() const { return m_dir / "console.txt"; }
    const fs::path& folder() const { return m_dir.path(); }
    // What each output received since install().
    std::string file_text() const { return read_file(log_path()).substr(m_file_mark); }
    std::string console_text() const { return read_file(console_path()).substr(m_console_mark); }
    std::vector<ordered_json> file_events() const {
        std::vector<ordered_json> events;
        // Parsing throws on a line that is not valid JSON, so a damaged line fails the test here.
        for (const std::string& line : split_lines(file_text())) events.push_back(ordered_json::parse(line));
        return events;
    }

private:
    test::TempDir m_dir;
    int m_console_fd = -1;
    size_t m_file_mark = 0;
    size_t m_console_mark = 0;
};

TEST(LoggingFilter, DirectivesAsEnvFilterReadsThem) {
    struct Row {
        const char* directives;
        Level level;
        const char* target;
        bool enabled;
    };
    // With no matching directive a target gets ERROR only, while a bare level such as "info"
    // replaces that default for the targets not named. Levels may also be numbers: "orlavinth=4"
    // lets DEBUG through but not TRACE. Spaces around names and empty parts between commas are
    // ignored.
    const Row rows[] = {
        {"", Level::error, "hyper", true},
        {"", Level::warn, "orlavinth::setup", false},
        {"warn", Level::warn, "hyper", true},
        {"warn", Level::info, "orlavinth::cmd::live", false},
        {"WARN", Level::warn, "orlavinth", true},
        {"orlavinth=DEBUG", Level::debug, "orlavinth", true},
        {"orlavinth=DEBUG", Level::info, "orlavinth::cmd::live", true},
        {"orlavinth=DEBUG", Level::trace, "orlavinth::cmd::live", false},
        {"orlavinth=DEBUG", Level::error, "hyper::client", true},  // the default ERROR for unnamed targets
        {"orlavinth=DEBUG", Level::warn, "hyper::client", false},
        {"orlavinth=DEBUG", Level::info, "orlavinthx", false},  // a prefix must end at "::"
        {"orlavinth=debug,orlavinth::cmd=warn", Level::info, "orlavinth::cmd::live", false},  // longest wins
        {"orlavinth::cmd=warn,orlavinth=debug", Level::info, "orlavinth::cmd::live", false},  // order does not matter
        {"orlavinth=debug,orlavinth::cmd=warn", Level::info, "orlavinth::setup", true},
        {"orlavinth=info,orlavinth=error", Level::warn, "orlavinth", false},  // the later of equal targets wins
        {"orlavinth=loud,info", Level::info, "hyper", true},                  // the invalid one is skipped
        {"orlavinth=loud", Level::debug, "orlavinth", false},
        {"orlavinth[span]=debug,info", Level::debug, "orlavinth", false},  // span filters are not understood
        {"info,orlavinth=off", Level::error, "orlavinth::setup", false},
        {"off", Level::error, "hyper", false},
        {"orlavinth", Level::trace, "orlavinth::cmd", true},  // a target alone enables every level
        {"orlavinth=4", Level::debug, "orlavinth", true},
        {"orlavinth=4", Level::trace, "orlavinth", false},
        {" warn , orlavinth = trace ", Level::warn, "hyper", true},
        {",,warn,,", Level::warn, "hyper", true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Filter::parse(row.directives).enabled(row.level, row.target), row.enabled)
            << '"' << row.directives << "\" " << static_cast<int>(row.level) << ' ' << row.target;
    }
}

TEST(LoggingOutputs, EachOutputFiltersAndFormatsItsLine) {
    struct Row {
        std::optional<std::string> variable;
        Level level;
        const char* target;
        const char* console;  // "" when the console gets nothing
        const char* file;     // "" when the file gets nothing
    };
    // Without a variable the two outputs differ: the console takes ERROR from any target, and the
    // file takes DEBUG and above from orlavinth but only ERROR from others. So INFO from
    // orlavinth::cmd::live reaches the file alone, and WARN from hyper::client reaches neither. A
    // variable that is set applies to both. The console pads the level to five characters, hence
    // the two spaces before WARN.
    const Row rows[] = {
        {std::nullopt, Level::info, "orlavinth::cmd::live", "",
         R"({"timestamp":"2026-01-31T08:15:02.123456Z","level":"INFO","fields":{"message":"hello","n":3},"target":"orlavinth::cmd::live"})"},
        {std::nullopt, Level::error, "hyper::client", "2026-01-31T08:15:02.123456Z ERROR hyper::client: hello n=3\n",
         R"({"timestamp":"2026-01-31T08:15:02.123456Z","level":"ERROR","fields":{"message":"hello","n":3},"target":"hyper::client"})"},
        {std::nullopt, Level::warn, "hyper::client", "", ""},
        {std::nullopt, Level::trace, "orlavinth::setup", "", ""},
        {"warn", Level::warn, "hyper", "2026-01-31T08:15:02.123456Z  WARN hyper: hello n=3\n",
         R"({"timestamp":"2026-01-31T08:15:02.123456Z","level":"WARN","fields":{"message":"hello","n":3},"target":"hyper"})"},
        {"warn", Level::info, "orlavinth::setup", "", ""},
        {"warn", Level::error, "orlavinth::setup", "2026-01-31T08:15:02.123456Z ERROR orlavinth::setup: hello n=3\n",
         R"({"timestamp":"2026-01-31T08:15:02.123456Z","level":"ERROR","fields":{"message":"hello","n":3},"target":"orlavinth::setup"})"},
        {"", Level::debug, "orlavinth::setup", "", ""},  // set but empty: ERROR only, on both
        {"nonsense=loud,debug", Level::debug, "orlavinth::x",
         "2026-01-31T08:15:02.123456Z DEBUG orlavinth::x: hello n=3\n",
         R"({"timestamp":"2026-01-31T08:15:02.123456Z","level":"DEBUG","fields":{"message":"hello","n":3},"target":"orlavinth::x"})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.variable.value_or("<unset>") + " " + row.target);
        // One Capture for each row, because logging must be reset before another filter can be
        // installed.
        Capture capture;
        capture.install(row.variable);
        event(row.level, row.target, "hello", {{"n", 3}});
        EXPECT_EQ(capture.console_text(), row.console);
        EXPECT_EQ(capture.file_text(), row.file[0] == '\0' ? std::string() : std::string(row.file) + "\n");
        // One output taking the event is enough for enabled() to say yes, as in the first row,
        // where only the file gets a line.
        EXPECT_EQ(enabled(row.level, row.target), row.console[0] != '\0' || row.file[0] != '\0');
    }
}

TEST(LoggingOutputs, FieldsKeepTheirOrderAfterTheMessage) {
    Capture capture;
    capture.install(std::nullopt);
    info("orlavinth::x", "m", {{"path", "/a b"}, {"count", 2}, {"ok", true}, {"list", ordered_json::array({1, "x"})}});
    // An empty message leaves the "message" key out altogether instead of writing an empty string.
    debug("orlavinth::x", "", {{"only", 1}});
    // The texts are compared whole because parsed objects would hide a change in the formatting.
    EXPECT_EQ(
        capture.file_text(),
        R"({"timestamp":"2026-01-31T08:15:02.123456Z","level":"INFO","fields":{"message":"m","path":"/a b","count":2,"ok":true,"list":[1,"x"]},"target":"orlavinth::x"})"
        "\n"
        R"({"timestamp":"2026-01-31T08:15:02.123456Z","level":"DEBUG","fields":{"only":1},"target":"orlavinth::x"})"
        "\n");
}

TEST(LoggingOutputs, ConsoleColoursUseAnsiSequences) {
    Capture capture;
    capture.install(std::nullopt, true);
    error("orlavinth::x", "broken", {{"code", 7}});
    // Code 2 is dim, 31 red, 3 italic and 0 resets. Each styled part is closed by its own reset,
    // so no style runs on into the message or the value.
    EXPECT_EQ(capture.console_text(),
              "\x1b[2m2026-01-31T08:15:02.123456Z\x1b[0m \x1b[31mERROR\x1b[0m \x1b[2morlavinth::x:\x1b[0m broken "
              "\x1b[3mcode\x1b[0m\x1b[2m=\x1b[0m7\n");
    EXPECT_EQ(capture.file_text().find('\x1b'), std::string::npos);
}

TEST(LoggingOutputs, SpansNameTheEnteredScopesOutermostFirst) {
    Capture capture;
    capture.install("orlavinth=trace");
    {
        // A span lasts from its construction to the end of its scope, so the braces decide which
        // events carry it.
        Span outer("session", {{"id", 4}});
        {
            Span inner("chunk");
            error("orlavinth::cmd::live", "inside");
        }
        error("orlavinth::cmd::live", "outer only");
    }
    error("orlavinth::cmd::live", "outside");

    const auto lines = split_lines(capture.file_text());
    ASSERT_EQ(lines.size(), 3u);
    // "span" is the innermost scope, while "spans" lists them all from the outside in. A span's
    // own fields come before its name.
    EXPECT_EQ(
        lines[0],
        R"({"timestamp":"2026-01-31T08:15:02.123456Z","level":"ERROR","fields":{"message":"inside"},"target":"orlavinth::cmd::live","span":{"name":"chunk"},"spans":[{"id":4,"name":"session"},{"name":"chunk"}]})");
    EXPECT_EQ(
        lines[1],
        R"({"timestamp":"2026-01-31T08:15:02.123456Z","level":"ERROR","fields":{"message":"outer only"},"target":"orlavinth::cmd::live","span":{"id":4,"name":"session"},"spans":[{"id":4,"name":"session"}]})");
    // With no span entered, both keys are absent, not null or empty.
    EXPECT_EQ(
        lines[2],
        R"({"timestamp":"2026-01-31T08:15:02.123456Z","level":"ERROR","fields":{"message":"outside"},"target":"orlavinth::cmd::live"})");

    const auto console = split_lines(capture.console_text());
    ASSERT_EQ(console.size(), 3u);
    // The console joins span names with colons and puts fields in braces; a span without fields
    // gets no braces.
    EXPECT_EQ(console[0], "2026-01-31T08:15:02.123456Z ERROR session{id=4}:chunk: orlavinth::cmd::live: inside");
    EXPECT_EQ(console[2], "2026-01-31T08:15:02.123456Z ERROR orlavinth::cmd::live: outside");
}

TEST(LoggingOutputs, ASpanOfAnotherThreadIsNotCarried) {
    Capture capture;
    capture.install(std::nullopt);
    Span here("main-only");
    // The main thread's span is still open while the worker logs. The join makes sure the line is
    // written before the file is read.
    std::thread([] { error("orlavinth::x", "worker"); }).join();
    EXPECT_EQ(capture.file_events().at(0).contains("span"), false);
}

TEST(LoggingSetup, WritesItsTwoDebugLinesAndDiscardsEarlierEvents) {
    Capture capture;
    // Nothing is installed yet, so this event is lost and not kept for later; the count of three
    // lines below proves it.
    error("orlavinth::x", "before setup");
    // Uses setup() and reads the whole file, since file_text() after install() would skip the very
    // lines under test.
    ASSERT_TRUE(capture.setup(std::nullopt).ok());
    info("orlavinth::x", "after setup");

    const auto lines = split_lines(read_file(capture.log_path()));
    ASSERT_EQ(lines.size(), 3u);
    const std::string prefix = R"({"timestamp":"2026-01-31T08:15:02.123456Z","level":"DEBUG","fields":{"message":)";
    EXPECT_EQ(lines[0], prefix + R"("LEVEL orlavinth=DEBUG"},"target":"orlavinth::logging"})");
    // The path is put into the JSON text unescaped, so this comparison needs a temporary folder
    // whose name has no quotes or backslashes.
    EXPECT_EQ(lines[1], prefix + "\"Setup logging to file at " + capture.log_path().string() +
                            R"("},"target":"orlavinth::logging"})");
    EXPECT_EQ(ordered_json::parse(lines[2])["fields"]["message"], "after setup");
    // The setup lines are DEBUG and the last event is INFO, so none of them passes the console's
    // default of ERROR.
    EXPECT_EQ(read_file(capture.console_path()), "");

    // With a variable that names no DEBUG for orlavinth, the setup lines are filtered like any other.
    Capture warn_only;
    // This succeeds although the first Capture is still alive, because building the second one
    // reset the logging.
    ASSERT_TRUE(warn_only.setup("warn").ok());
    EXPECT_EQ(read_file(warn_only.log_path()), "");
}

TEST(LoggingSetup, AppendsToAnExistingFile) {
    Capture capture;
    { std::ofstream(capture.log_path()) << "earlier line\n"; }
    // The "error" filter keeps the two DEBUG setup lines out, so exactly the old line and the new
    // one remain.
    capture.install("error");
    error("orlavinth::x", "new");
    // Reads the whole file, since file_text() would skip the line that was there before install().
    const auto lines = split_lines(read_file(capture.log_path()));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "earlier line");
}

TEST(LoggingSetup, FailsWhenTheFileCannotBeOpenedOrLoggingIsInstalled) {
    test::TempDir dir;
    // No Capture exists yet in this test, so it must clear the shared logging itself.
    reset_logging_for_tests();
    const fs::path missing = dir / "no-such-folder" / "log.txt";
    Result<void> failed = setup_logging(missing, Options{});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message(), "failed to open file at " + missing.string());
    // The outer message names the path, and the cause carries the system's own reason with its
    // error number.
    ASSERT_NE(failed.error().cause(), nullptr);
    EXPECT_EQ(failed.error().cause()->message(), "No such file or directory (os error 2)");
    // A failed setup leaves nothing installed: even ERROR is off and there is no descriptor. The
    // install below can therefore succeed without another reset.
    EXPECT_FALSE(enabled(Level::error, "orlavinth"));
    EXPECT_EQ(log_file_descriptor(), -1);

    Capture capture;
    capture.install(std::nullopt);
    Options second;
    second.filter_variable = "trace";
    // This path can be opened, so the failure can come only from the logging already in place.
    Result<void> again = setup_logging(dir / "second.txt", second);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message(), "a global default trace dispatcher has already been set");
    // The first installation stays in force.
    info("orlavinth::x", "still here");
    EXPECT_EQ(capture.file_events().size(), 1u);
    // Would be true if the second call's "trace" filter had taken over.
    EXPECT_FALSE(enabled(Level::trace, "hyper"));
    EXPECT_GE(log_file_descriptor(), 0);
}

TEST(LoggingSetup, FilterTextsComeFromTheVariable) {
    EXPECT_EQ(filter_texts(std::nullopt).console, "");
    EXPECT_EQ(filter_texts(std::nullopt).file, "orlavinth=DEBUG");
    EXPECT_EQ(filter_texts("warn").console, "warn");
    EXPECT_EQ(filter_texts("warn").file, "warn");

    const char* saved_filter = std::getenv("ORLAVINTH_LOG");
    const char* saved_color = std::getenv("NO_COLOR");
    // The values are copied because the pointers from getenv may stop being valid once setenv or
    // unsetenv runs.
    const std::optional<std::string> filter_before =
        saved_filter ? std::optional<std::string>(saved_filter) : std::nullopt;
    const std::optional<std::string> color_before =
        saved_color ? std::optional<std::string>(saved_color) : std::nullopt;

    ::unsetenv("ORLAVINTH_LOG");
    ::unsetenv("NO_COLOR");
    EXPECT_EQ(options_from_environment().filter_variable, std::nullopt);
    EXPECT_TRUE(options_from_environment().console_colors);
    ::setenv("ORLAVINTH_LOG", "orlavinth=\xff\xfe", 1);  // not UTF-8: as if unset
    ::setenv("NO_COLOR", "", 1);                         // empty: colours stay
    EXPECT_EQ(options_from_environment().filter_variable, std::nullopt);
    EXPECT_TRUE(options_from_environment().console_colors);
    ::setenv("ORLAVINTH_LOG", "warn,orlavinth=trace", 1);
    ::setenv("NO_COLOR", "1", 1);
    // The text is handed on unchanged; splitting it into directives is left to Filter::parse.
    EXPECT_EQ(options_from_environment().filter_variable, "warn,orlavinth=trace");
    EXPECT_FALSE(options_from_environment().console_colors);

    // Puts the process environment back for later tests. nullopt means the variable was unset,
    // which differs from set but empty. The checks above use EXPECT, which does not leave the
    // test, so this is reached even after one fails.
    if (filter_before)
        ::setenv("ORLAVINTH_LOG", filter_before->c_str(), 1);
    else
        ::unsetenv("ORLAVINTH_LOG");
    if (color_before)
        ::setenv("NO_COLOR", color_before->c_str(), 1);
    else
        ::unsetenv("NO_COLOR");
}

TEST(LoggingSetup, TheLogFileIsNamedByTheLocalDate) {
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0, so month 2 is March.
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 0;
    tm.tm_min = 0;
    tm.tm_sec = 30;  // just after local midnight
    // Lets mktime work out whether daylight saving time applies on that date.
    tm.tm_isdst = -1;
    const auto at = system_clock::from_time_t(std::mktime(&tm));
    // In a zone one hour ahead of UTC this moment is 23:00:30 on 4 March in UTC, so a name built
    // from the UTC date would say 2026-03-04.
    EXPECT_EQ(log_file_path("/cfg/com.orlavinth.app", at), fs::path("/cfg/com.orlavinth.app/log_2026-03-05.txt"));
}

// Every event is one write of one whole line: many threads logging long lines give only valid JSON lines.
TEST(LoggingConcurrency, LinesOfManyThreadsNeverMix) {
    Capture capture;
    // "trace" opens both outputs to INFO; with the default filter the console would stay empty and
    // its half of the test could not run.
    capture.install("trace");
    constexpr int kThreads = 8;
    constexpr int kEvents = 200;
    const std::string payload(6000, 'x');  // longer than PIPE_BUF and than one stdio buffer
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop changes it while threads are starting; the
        // rest is shared by reference and outlives the joins.
        threads.emplace_back([&, t] {
            Span span("worker", {{"t", t}});
            for (int i = 0; i < kEvents; ++i) info("orlavinth::x", payload, {{"t", t}, {"i", i}});
        });
    }
    // All writers must be done before the files are read, or the line counts could come up short.
    for (auto& thread : threads) thread.join();

    std::vector<int> seen(kThreads, 0);
    const auto lines = split_lines(capture.file_text());
    // 8 threads with 200 events each make 1,600 lines; a lost, split or merged line changes this
    // count or fails to parse below.
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kEvents));
    for (const std::string& line : lines) {
        // Parses without throwing, so that a torn line is reported with its first 200 characters.
        const ordered_json parsed = ordered_json::parse(line, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << line.substr(0, 200);
        const int t = parsed["fields"]["t"].get<int>();
        EXPECT_EQ(parsed["span"]["t"], t);  // each line carries its own thread's span
        ++seen.at(static_cast<size_t>(t));
    }
    // Shows that no thread lost events while another gained them. The order of `i` within a thread
    // is not checked.
    for (int count : seen) EXPECT_EQ(count, kEvents);
    const auto console = split_lines(capture.console_text());
    ASSERT_EQ(console.size(), static_cast<size_t>(kThreads * kEvents));
    for (const std::string& line : console) {
        EXPECT_EQ(line.rfind("2026-01-31T08:15:02.123456Z  INFO worker{t=", 0), 0u) << line.substr(0, 100);
        // The console line has the payload in one piece between the span and the fields, so text
        // from another thread cut into it would be noticed.
        EXPECT_NE(line.find("}: orlavinth::x: " + payload + " t="), std::string::npos) << line.substr(0, 100);
    }
}

Error three_level_error() {
    Error root("connection refused");
    // Each context() wraps the error before it, so the last one added is outermost: "checking for
    // updates", then "fetching the feed", then "connection refused".
    return std::move(root).context("fetching the feed").context("checking for updates");
}

TEST(LoggingErrors, DebugFormListsCausesAndTheLocation) {
    const Error plain("disk full");
    EXPECT_EQ(debug_form(plain), fmt::format("disk full\n\nLocation:\n    {}:{}:{}", plain.where().file_name(),
                                             plain.where().line(), plain.where().column()));

    const Error chained = three_level_error();
    // Two steps down the chain is the innermost error; the location printed is the one where it
    // was created, not where context was added.
    const Error* root = chained.cause()->cause();
    EXPECT_EQ(debug_form(chained),
              fmt::format("checking for updates\n\nCaused by:\n    fetching the feed\n    connection refused\n\n"
                          "Location:\n    {}:{}:{}",
                          root->where().file_name(), root->where().line(), root->where().column()));

    // Each line of a cause is indented by four spaces, so a cause with two lines still lines up in
    // the list.
    const Error multi_line = Error("second line\nfollows").context("outer");
    EXPECT_NE(debug_form(multi_line).find("Caused by:\n    second line\n    follows\n\nLocation:"), std::string::npos);
}

TEST(LoggingErrors, LogErrorWritesOneErrorEventAndIgnoresSuccess) {
    Capture capture;
    capture.install(std::nullopt);
    // A value, an empty success and an empty optional all count as no error and write nothing.
    log_error(Result<int>(5));
    log_error(Result<void>{});
    log_error(std::optional<Error>{});
    EXPECT_EQ(capture.file_text(), "");

    const Error chained = three_level_error();
    log_error(Result<int>(three_level_error()));
    const auto events = capture.file_events();
    // The message has several lines, but JSON escapes its newlines, so the file still holds one
    // line for one event.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["level"], "ERROR");
    EXPECT_EQ(events[0]["target"], "orlavinth::error");
    // Same creating line, so the same debug form.
    EXPECT_EQ(events[0]["fields"]["message"], "Error: " + debug_form(chained));
    // The console shows it too (ERROR of any target passes the default console filter).
    EXPECT_NE(capture.console_text().find(" ERROR orlavinth::error: Error: checking for updates\n\nCaused by:"),
              std::string::npos);
}

TEST(LoggingRedaction, DeepLinkQueriesNeverReachTheOutputs) {
    // What follows the "?" is replaced up to the closing quote, so the text around the link stays
    // readable.
    EXPECT_EQ(redact_deep_links("argv [\"orlavinth\", \"orlavinth://auth/callback?code=abc&state=x\"]"),
              "argv [\"orlavinth\", \"orlavinth://auth/callback?[redacted]\"]");
    // A "#" part is hidden like a query, a space ends it, and the scheme matches in any letter
    // case.
    EXPECT_EQ(redact_deep_links("ORLAVINTH://auth#access_token=t done"), "ORLAVINTH://auth#[redacted] done");
    // A link with no query stays as it is, and so does the query of an https address: only this
    // one scheme is redacted.
    EXPECT_EQ(redact_deep_links("orlavinth://open/file and https://x.test/?q=1"),
              "orlavinth://open/file and https://x.test/?q=1");
    EXPECT_EQ(redact_deep_links("a orlavinth://x?1 b orlavinth://y?2"),
              "a orlavinth://x?[redacted] b orlavinth://y?[redacted]");

    Capture capture;
    capture.install(std::nullopt);
    // The secret stands both in the message and inside an array field, so redaction has to reach
    // nested values too. ERROR is used because both outputs accept it by default.
    error("orlavinth::setup", "received orlavinth://auth/callback?code=secret",
          {{"args", ordered_json::array({"orlavinth", "orlavinth://auth/callback?code=secret"})}});
    EXPECT_EQ(capture.file_text().find("secret"), std::string::npos);
    EXPECT_EQ(capture.console_text().find("secret"), std::string::npos);
    // Proves that a line was written, since the two checks above would also pass on empty outputs.
    EXPECT_NE(capture.file_text().find("orlavinth://auth/callback?[redacted]"), std::string::npos);
}

TEST(LoggingOutputs, InvalidUtf8IsReplacedNotFatal) {
    Capture capture;
    capture.install(std::nullopt);
    // The JSON library by default throws when it writes text that is not valid UTF-8, so both the
    // message and the field value test that logging copes with it.
    error("orlavinth::x", "bad \xff byte", {{"path", "/tmp/\xfe"}});
    const auto events = capture.file_events();
    ASSERT_EQ(events.size(), 1u);
    // The bad byte becomes U+FFFD, which takes three bytes in UTF-8, and the text around it is
    // kept.
    EXPECT_EQ(events[0]["fields"]["message"], "bad \xEF\xBF\xBD byte");
}

}  // namespace
}  // namespace orlavinth::logging
