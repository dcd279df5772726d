// download_audio through the command table, with the fake yt-dlp published on a local code host.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "app_env/paths.hpp"
#include "audio/ffmpeg.hpp"
#include "base/process.hpp"
#include "download_test_app.hpp"
#include "ytdlp_release.hpp"

namespace orlavinth {
namespace {

using test::DownloadTestHome;
namespace fs = std::filesystem;
using platform::Json;

constexpr const char* k_link = "https://video.example/watch?v=abc";
constexpr const char* k_template =
    "{\"progress\": \"%(progress.percent)s\", \"total_bytes\": \"%(progress.total_bytes)s\", "
    "\"progress_str\": \"%(progress._percent_str)s\"}\n";

struct YtdlpRun {
    pid_t pid = 0;
    std::string kind;  // "title" or "download"
    std::vector<std::string> args;

    std::string cookie() const {
        for (std::size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == "--cookies-from-browser") return args[i + 1];
        return "";
    }
};

class LinkAudio : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("ORLAVINTH_CODE_HOST_ORIGIN", m_web.origin().c_str(), 1);
        ::setenv("ORLAVINTH_CODE_HOST_API_ORIGIN", m_web.origin().c_str(), 1);
        ::setenv("ORLAVINTH_YTDLP_ASSET", test::k_ytdlp_asset, 1);
        ::setenv("FAKE_YTDLP_DIR", m_dir.c_str(), 1);
        fs::remove_all(DownloadTestHome::local_data());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        test::publish_ytdlp(m_web, "2025.06.30", test::fake_ytdlp_bytes());
    }

    void configure(const std::vector<std::string>& lines) {
        std::ofstream out(m_dir / "config");
        for (const std::string& line : lines) out << line << '\n';
    }
    void script_stdout(const std::string& bytes) { test::write_bytes(m_dir / "stdout.txt", bytes); }

    std::vector<YtdlpRun> runs() const {
        std::vector<YtdlpRun> out;
        std::ifstream in(m_dir / "runs.log");
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> fields;
            std::stringstream stream(line);
            std::string field;
            while (std::getline(stream, field, '\x1f')) {
                for (std::size_t at = field.find("\\n"); at != std::string::npos; at = field.find("\\n", at + 1)) {
                    field.replace(at, 2, "\n");
                }
                fields.push_back(field);
            }
            YtdlpRun run;
            run.pid = static_cast<pid_t>(std::stoi(fields.at(0)));
            run.kind = fields.at(1);
            run.args.assign(fields.begin() + 2, fields.end());
            out.push_back(run);
        }
        return out;
    }
    std::vector<YtdlpRun> downloads() const {
        std::vector<YtdlpRun> out;
        for (const YtdlpRun& run : runs())
            if (run.kind == "download") out.push_back(run);
        return out;
    }

    cmd::ReplyValue download(const std::string& url = k_link) {
        return m_app.call("download_audio", {{"url", url}, {"outPath", out_path().string()}});
    }
    fs::path out_path() const { return m_dir / "link.m4a"; }
    int binary_fetches() const { return m_web.requests(test::tagged_asset_path("2025.06.30")); }

    test::FakeWeb m_web;
    test::TestApp m_app;
    fs::path m_dir = DownloadTestHome::root() / "fake-ytdlp";
};

TEST_F(LinkAudio, RelaysProgressAndReadsTheTitle) {
    configure({"title=My Talk", "stdout_file=" + (m_dir / "stdout.txt").string()});
    script_stdout(std::string("[download] Destination: x.m4a\n") +
                  "\r{\"progress\": \"NA\", \"total_bytes\": \"3000000\", \"progress_str\": \" 42.0%\"}\n" +
                  "{\"progress\": broken\n" + "{\"progress\": \"NA\", \"progress_str\": \"N/A%\"}\n" +
                  "\xff\xfe not UTF-8 \xc3\n" +
                  "{\"progress\": \"NA\", \"total_bytes\": \"3000000\", \"progress_str\": \"100.0%\"}\n");

    const cmd::ReplyValue reply = download();
    ASSERT_TRUE(reply.ok) << reply.value;
    EXPECT_EQ(reply.value.dump(), Json({{"path", out_path().string()}, {"title", "My Talk"}}).dump());
    const std::vector<Json> progress = m_app.events().payloads("link:progress");
    ASSERT_EQ(progress.size(), 2u) << "the lines after a bad one are still read";
    EXPECT_EQ(progress[0].dump(), R"({"stage":"downloading","progress":0.41999998688697815})");
    EXPECT_EQ(progress[1].dump(), R"({"stage":"downloading","progress":1.0})");

    const std::vector<YtdlpRun> all = runs();
    ASSERT_EQ(all.size(), 2u);
    const std::string exe = (DownloadTestHome::local_data() / "yt-dlp").string();
    EXPECT_EQ(all[0].args,
              (std::vector<std::string>{"--no-playlist", "--skip-download", "--print", "%(title)s", "--", k_link}));
    EXPECT_EQ(all[1].args,
              (std::vector<std::string>{"--progress-template", k_template, "--no-playlist", "-x", "--audio-format",
                                        "m4a", "--ffmpeg-location", audio::ffmpeg_path_text(), "-o",
                                        out_path().string(), "--", k_link}))
        << "the link comes last, after --";
    EXPECT_EQ(binary_fetches(), 1);
}

TEST_F(LinkAudio, CancelKillsTheChildAndRepliesWithTheTitle) {
    configure({"title=Long One", "stdout_file=" + (m_dir / "stdout.txt").string(), "hang=1"});
    script_stdout("{\"progress\": \"NA\", \"progress_str\": \"5.0%\"}\n");

    auto pending = std::async(std::launch::async, [&] { return download(); });
    ASSERT_FALSE(m_app.events().wait_for("link:progress").empty());
    m_app.events().raise("ytdlp-cancel");
    const cmd::ReplyValue reply = pending.get();
    ASSERT_TRUE(reply.ok) << reply.value;
    EXPECT_EQ(reply.value["title"], "Long One");

    const std::vector<YtdlpRun> runs = downloads();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(::kill(runs[0].pid, 0), -1) << "killed and reaped";
    EXPECT_EQ(errno, ESRCH);
    EXPECT_TRUE(process::live_children().empty());
    EXPECT_EQ(m_app.events().listener_count("ytdlp-cancel"), 0u);
}

TEST_F(LinkAudio, AnOrdinaryFailureRefreshesYtdlpAndRetriesOnce) {
    configure({"title=First Title", "fail_runs=1", "fail_stderr=WARNING: old\\nERROR: unable to extract"});
    const cmd::ReplyValue reply = download();
    ASSERT_TRUE(reply.ok) << reply.value;
    EXPECT_EQ(reply.value["title"], "First Title");
    EXPECT_EQ(downloads().size(), 2u);
    EXPECT_EQ(binary_fetches(), 2) << "fetched again after the failure";
    EXPECT_EQ(downloads()[1].cookie(), "");

    // Failing again after the refresh: the details without the warnings.
    m_app.events().clear();
    fs::remove(m_dir / "runs.log");
    configure({"fail_runs=2", "fail_stderr=WARNING: old\\nERROR: unable to extract\\n"});
    const cmd::ReplyValue failed = download();
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.value, "Failed to download audio: ERROR: unable to extract");
    EXPECT_EQ(downloads().size(), 2u) << "one retry only";
}

TEST_F(LinkAudio, ABotCheckTriesTheBrowsersCookiesWithoutARefresh) {
    configure({"title_cookie=firefox", "title=Signed In Title", "fail_runs=1",
               "fail_stderr=ERROR: [youtube] abc: Sign in to confirm you're not a bot", "cookie_ok=firefox",
               "bot_stderr=ERROR: could not copy chrome cookie database"});
    const cmd::ReplyValue reply = download();
    ASSERT_TRUE(reply.ok) << reply.value;
    EXPECT_EQ(reply.value["title"], "Signed In Title") << "asked again with the cookies that worked";
    std::vector<std::string> cookies;
    for (const YtdlpRun& run : downloads()) cookies.push_back(run.cookie());
    EXPECT_EQ(cookies, (std::vector<std::string>{"", "chrome", "edge", "firefox"}));
    EXPECT_EQ(binary_fetches(), 1) << "no refresh for a bot check";

    fs::remove(m_dir / "runs.log");
    configure({"fail_runs=1", "fail_stderr=Use --cookies-from-browser", "cookie_ok=none",
               "bot_stderr=WARNING: x\\nERROR: cookies locked"});
    const cmd::ReplyValue failed = download();
    EXPECT_FALSE(failed.ok);
    const std::string message = failed.value.get<std::string>();
    EXPECT_EQ(message.rfind("YouTube is asking for sign-in verification (bot check).", 0), 0u) << message;
    EXPECT_NE(message.find("then fetch again \u2014 or wait"), std::string::npos);
    EXPECT_EQ(message.substr(message.size() - 30), "Details: ERROR: cookies locked");
    EXPECT_EQ(downloads().size(), 6u) << "the first run and five browsers";
}

TEST_F(LinkAudio, OnlyHttpLinksAreRun) {
    configure({"title=x"});
    for (const char* link : {"file:///etc/passwd", "-o/tmp/evil", "--exec=touch /tmp/x", "ftp://host/a", "https://",
                             "javascript:alert(1)", "http://host/a\nb"}) {
        const cmd::ReplyValue reply = download(link);
        EXPECT_FALSE(reply.ok) << link;
    }
    EXPECT_TRUE(runs().empty()) << "nothing ran";
    EXPECT_EQ(m_web.requests(test::latest_asset_path()), 0) << "not even yt-dlp was fetched";
}

TEST_F(LinkAudio, AnUnverifiedYtdlpIsNeverRun) {
    configure({"title=x"});
    for (const test::ChecksumList list : {test::ChecksumList::mismatching, test::ChecksumList::absent}) {
        test::publish_ytdlp(m_web, "2025.06.30", test::fake_ytdlp_bytes(), list);
        const cmd::ReplyValue reply = download();
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.value, "The downloaded yt-dlp could not be verified");
        EXPECT_FALSE(fs::exists(DownloadTestHome::local_data() / "yt-dlp"));
        EXPECT_TRUE(runs().empty());
    }
}

}  // namespace
}  // namespace orlavinth
