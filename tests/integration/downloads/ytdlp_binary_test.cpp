// ensure_ytdlp and get_latest_ytdlp_version against a local code host.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/logging.hpp"
#include "download_test_app.hpp"
#include "downloads/ytdlp_binary.hpp"
#include "support/temp_dir.hpp"
#include "ytdlp_release.hpp"

namespace orlavinth {
namespace {

using namespace std::chrono_literals;
using test::ChecksumList;
using test::DownloadTestHome;
using test::Served;
namespace fs = std::filesystem;
using platform::Json;

// The process's log goes to a file of its own while this lives.
class LogFile {
public:
    // Logging is reset before it is set up, so that nothing configured earlier in the process is
    // still in place. Both members are initialized before this body runs, so m_file can be used
    // here.
    LogFile() {
        logging::reset_logging_for_tests();
        logging::Options options;
        options.filter_variable = "orlavinth=DEBUG";
        options.console_fd = -1;
        const Result<void> ready = logging::setup_logging(m_file, options);
        EXPECT_TRUE(ready.ok()) << ready.error().chain();
    }
    // The body runs before the members are destroyed, so logging is reset while the file's
    // directory still exists.
    ~LogFile() { logging::reset_logging_for_tests(); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Reads the whole file again on each call, so it can be polled while other threads log. A line
    // caught half written does not parse; with exceptions off that yields a discarded value, which
    // is not an object, and a later call sees the line complete. The match is on the exact text of
    // fields.message.
    bool has_message(std::string_view message) const {
        std::ifstream in(m_file);
        for (std::string line; std::getline(in, line);) {
            const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
            if (event.is_object() && event.value("fields", nlohmann::json::object()).value("message", "") == message)
                return true;
        }
        return false;
    }

private:
    test::TempDir m_dir;
    fs::path m_file = m_dir / "log.txt";
};

class YtdlpBinary : public ::testing::Test {
protected:
    // gtest builds a new fixture, and so a new server, for each test, but the environment and the
    // data folder outlast it. The overwrite flag 1 replaces the origin of an earlier test's
    // server, and removing the folder makes each test start with no installed copy.
    void SetUp() override {
        ::setenv("ORLAVINTH_CODE_HOST_ORIGIN", m_web.origin().c_str(), 1);
        ::setenv("ORLAVINTH_CODE_HOST_API_ORIGIN", m_web.origin().c_str(), 1);
        ::setenv("ORLAVINTH_YTDLP_ASSET", test::k_ytdlp_asset, 1);
        fs::remove_all(DownloadTestHome::local_data());
    }
    static fs::path exe() { return DownloadTestHome::local_data() / "yt-dlp"; }
    // The time is set after the write, because writing the bytes would set it to the present. The
    // folder is created first since SetUp removes it.
    void install_copy(const std::string& bytes, downloads::SysTime modified) {
        fs::create_directories(exe().parent_path());
        test::write_bytes(exe(), bytes);
        fs::last_write_time(exe(), std::chrono::file_clock::from_sys(modified));
    }
    static downloads::NowSource at(downloads::SysTime t) {
        return [t] { return t; };
    }

    test::FakeWeb m_web;
    test::TestApp m_app;
    const std::string m_binary = test::fake_ytdlp_bytes();
    // A fixed time in whole seconds, so that ages can be tested to the second against the file's
    // timestamp.
    const downloads::SysTime m_modified = downloads::SysTime(std::chrono::seconds(1'700'000'000));
};

TEST_F(YtdlpBinary, MissingCopyIsFetchedVerifiedAndMadeExecutable) {
    test::publish_ytdlp(m_web, "2025.06.30", m_binary);
    const Result<fs::path> path = downloads::ensure_ytdlp();
    ASSERT_TRUE(path.ok()) << path.error().chain();
    EXPECT_EQ(*path, exe());
    EXPECT_EQ(test::read_bytes(exe()), m_binary);
    struct stat st {};
    ASSERT_EQ(::stat(exe().c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits together with setuid, setgid and
    // sticky, so none of those three may be set.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(test::files_below(DownloadTestHome::local_data()), std::vector<std::string>{"yt-dlp"})
        << "no .download left";
    EXPECT_EQ(m_web.requests(test::checksum_path("2025.06.30")), 1) << "the list of the same release";
    for (const std::string& p : {std::string(test::latest_asset_path()), test::tagged_asset_path("2025.06.30"),
                                 test::checksum_path("2025.06.30")}) {
        EXPECT_EQ(m_web.user_agent(p), "orlavinth-app") << p;
    }
}

TEST_F(YtdlpBinary, UnverifiedCopyIsRefusedAndNeverInstalled) {
    struct Case {
        const char* what;
        ChecksumList list;
    };
    // SetUp does not run between the rounds: the second case starts from an empty folder because
    // the first left nothing behind.
    for (const Case& c : {Case{"SHA-256 differs from the list", ChecksumList::mismatching},
                          Case{"release without a checksum list", ChecksumList::absent}}) {
        test::publish_ytdlp(m_web, "2025.07.01", m_binary, c.list);
        const Result<fs::path> path = downloads::ensure_ytdlp();
        ASSERT_FALSE(path.ok()) << c.what;
        EXPECT_EQ(path.error().message(), "The downloaded yt-dlp could not be verified") << c.what;
        EXPECT_EQ(test::files_below(DownloadTestHome::local_data()), std::vector<std::string>{}) << c.what;
    }

    // A stale copy stays in use when its replacement cannot be verified.
    install_copy("old copy", m_modified);
    // The server still lacks the checksum list from the last round. At 61 days the copy is due for
    // a refresh; the refresh fails, yet the call succeeds and the old bytes stay.
    const Result<fs::path> kept = downloads::ensure_ytdlp(at(m_modified + 61 * 24h));
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(test::read_bytes(exe()), "old copy");
}

TEST_F(YtdlpBinary, RefreshedAfterSixtyDays) {
    test::publish_ytdlp(m_web, "2025.06.30", m_binary);
    struct Case {
        const char* what;
        std::chrono::seconds age;
        bool refreshed;
    };
    // 60 days are 60 * 86,400 = 5,184,000 seconds, and that age still counts as fresh; one second
    // more does not. The negative age puts the clock an hour before the file's time.
    const Case cases[] = {
        {"exactly 60 days", 5'184'000s, false},
        {"a second more", 5'184'001s, true},
        {"modified in the future", -3600s, false},
    };
    for (const Case& c : cases) {
        // Installed anew each round, because a refresh replaces both the bytes and the
        // modification time. Request counts add up over the rounds, hence the difference from
        // before.
        install_copy("old copy", m_modified);
        const int before = m_web.requests(test::tagged_asset_path("2025.06.30"));
        ASSERT_TRUE(downloads::ensure_ytdlp(at(m_modified + c.age)).ok()) << c.what;
        EXPECT_EQ(test::read_bytes(exe()) == m_binary, c.refreshed) << c.what;
        EXPECT_EQ(m_web.requests(test::tagged_asset_path("2025.06.30")) - before, c.refreshed ? 1 : 0) << c.what;
    }
}

TEST_F(YtdlpBinary, TwoCallersAtOnceFetchItOnce) {
    test::publish_ytdlp(m_web, "2025.06.30", m_binary);
    const LogFile log;
    const auto second_waits = [&] { return log.has_message("waiting for another yt-dlp refresh to finish"); };

    // The first caller's fetch is kept in the server until the second caller is inside as well.
    const std::string first_request = test::latest_asset_path();
    m_web.hold(first_request);
    auto first = std::async(std::launch::async, [] { return downloads::ensure_ytdlp(); });
    // The second caller starts once the first one's request has arrived, so the first is sure to
    // be in the middle of its fetch.
    m_web.wait_until_held(first_request, 1);
    auto second = std::async(std::launch::async, [] { return downloads::ensure_ytdlp(); });
    // It either says it waits for the first, or, with nothing keeping the two apart, sends its own fetch.
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (!second_waits() && m_web.held(first_request) < 2) {
        if (std::chrono::steady_clock::now() > give_up) {
            // ADD_FAILURE does not return, so the held request is still released below; otherwise
            // get() would wait for a blocked caller.
            ADD_FAILURE() << "the second caller neither waited nor fetched";
            break;
        }
        std::this_thread::sleep_for(5ms);
    }
    m_web.release(first_request);

    const Result<fs::path> a = first.get();
    const Result<fs::path> b = second.get();
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(m_web.requests(test::tagged_asset_path("2025.06.30")), 1) << "the second finds the first one's copy";
    EXPECT_EQ(test::read_bytes(exe()), m_binary);
}

TEST_F(YtdlpBinary, UnreachableHost) {
    // A port that was just free: nothing listens there.
    std::string origin;
    {
        // The server goes away at the end of this block, so its origin is copied out. Its port
        // differs from that of m_web, which is still listening.
        const test::FakeWeb gone;
        origin = gone.origin();
    }
    ::setenv("ORLAVINTH_CODE_HOST_ORIGIN", origin.c_str(), 1);
    const Result<fs::path> missing = downloads::ensure_ytdlp();
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message().rfind("error sending request for url (" + origin + "/", 0), 0u)
        << missing.error().message();

    install_copy("old copy", m_modified);
    const Result<fs::path> kept = downloads::ensure_ytdlp(at(m_modified + 100 * 24h));
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(test::read_bytes(exe()), "old copy");
}

TEST_F(YtdlpBinary, LatestVersionFromTheReleaseFeed) {
    const std::string feed = "/repos/yt-dlp/yt-dlp/releases/latest";
    struct Case {
        const char* what;
        Served served;
        bool ok;
        std::string value;
    };
    const Case cases[] = {
        {"tag", Served::content(R"({"tag_name":"2025.06.30","name":"x"})"), true, "2025.06.30"},
        {"a number", Served::content(R"({"tag_name":5})"), false, "missing tag_name in latest release response"},
        {"no member", Served::content(R"({"name":"x"})"), false, "missing tag_name in latest release response"},
        {"not JSON", Served::content("<html>"), false,
         "error decoding response body for url (" + m_web.origin() + feed + ")"},
        {"status", Served::status(403), false,
         "HTTP status client error (403 Forbidden) for url (" + m_web.origin() + feed + ")"},
    };
    for (const Case& c : cases) {
        m_web.serve(feed, c.served);
        const cmd::ReplyValue reply = m_app.call("get_latest_ytdlp_version");
        EXPECT_EQ(reply.ok, c.ok) << c.what;
        // The reply carries the version on success and the error text on failure, both as a JSON
        // string, so one comparison serves all cases.
        EXPECT_EQ(reply.value, Json(c.value)) << c.what;
        EXPECT_EQ(m_web.user_agent(feed), "orlavinth-app") << c.what;
    }
}

}  // namespace
}  // namespace orlavinth
