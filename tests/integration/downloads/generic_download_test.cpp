// download_file and download_and_extract_archive through the command table, against a local server.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "archive_builder.hpp"
#include "download_test_app.hpp"
#include "fake_web.hpp"

namespace orlavinth {
namespace {

using test::DownloadTestHome;
using test::Served;
using test::TarEntry;
namespace fs = std::filesystem;
using platform::Json;

// Regular files in the private temporary folder: temporary archives must never outlive their command.
std::vector<std::string> temporary_files() {
    std::vector<std::string> out;
    for (const std::string& relative : test::files_below(DownloadTestHome::root() / "tmp")) {
        if (fs::is_regular_file(DownloadTestHome::root() / "tmp" / relative)) out.push_back(relative);
    }
    return out;
}

class GenericDownloads : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("ORLAVINTH_DOWNLOAD_STALL_SECONDS", "30", 1);
        fs::remove_all(m_models);
        fs::create_directories(m_models);
    }
    std::string url(const std::string& path) const { return m_web.origin() + path; }

    // Runs the command on a thread of its own, fires `abort_download` once the server has stalled, and gives
    // the reply.
    cmd::ReplyValue call_and_abort(std::string_view name, Json args, const std::string& stalled_path) {
        auto pending = std::async(std::launch::async, [&] { return m_app.call(name, args); });
        m_web.wait_until_stalled(stalled_path);
        m_app.events().raise("abort_download");
        return pending.get();
    }

    test::FakeWeb m_web;
    test::TestApp m_app;
    fs::path m_models = DownloadTestHome::root() / "models-root";
};

TEST_F(GenericDownloads, FileIsWrittenWithThinnedProgressWhileMainExists) {
    const std::string body = test::noise(5'000'000);
    m_web.serve("/seg.onnx", Served::content(body));
    const fs::path target = m_models / "seg.onnx";

    const cmd::ReplyValue reply = m_app.call("download_file", {{"url", url("/seg.onnx")}, {"path", target.string()}});
    ASSERT_TRUE(reply.ok) << reply.value;
    EXPECT_EQ(reply.value, Json());
    EXPECT_EQ(test::read_bytes(target), body);
    EXPECT_EQ(test::files_below(m_models), std::vector<std::string>{"seg.onnx"});
    const std::vector<Json> progress = m_app.events().payloads("download_progress");
    ASSERT_EQ(progress.size(), 2u) << "beyond 2 MiB, beyond 4 MiB, nothing at the end";
    EXPECT_GT(progress[0][0].get<std::uint64_t>(), 2'097'152u);
    EXPECT_EQ(progress[0][1], 5'000'000);
    EXPECT_LT(progress[1][0].get<std::uint64_t>(), 5'000'000u);
    EXPECT_TRUE(m_app.taskbar().requests().empty()) << "download_file leaves the task bar alone";

    m_app.events().clear();
    m_app.events().set_windows({"pip"});
    ASSERT_TRUE(m_app.call("download_file", {{"url", url("/seg.onnx")}, {"path", target.string()}}).ok);
    EXPECT_TRUE(m_app.events().payloads("download_progress").empty()) << "sent only while main exists";
}

TEST_F(GenericDownloads, FileFailuresLeaveNothingAtThePath) {
    const std::string body = test::noise(3'000'000);
    m_web.serve("/cut", Served::cut_short(body, 1'000'000));
    m_web.serve("/missing", Served::status(404));
    struct Case {
        const char* what;
        std::string url;
        fs::path path;
        std::string message;
    };
    const Case cases[] = {
        {"404", url("/missing"), m_models / "a.onnx",
         "HTTP status client error (404 Not Found) for url (" + url("/missing") + ")"},
        {"no such folder", url("/cut"), m_models / "nowhere" / "a.onnx",
         "Failed to create file " + (m_models / "nowhere" / "a.onnx").string()},
        {"cut short", url("/cut"), m_models / "a.onnx", "Error while downloading file"},
        {"file scheme", "file:///etc/passwd", m_models / "a.onnx", "builder error for url (file:///etc/passwd)"},
    };
    for (const Case& c : cases) {
        const cmd::ReplyValue reply = m_app.call("download_file", {{"url", c.url}, {"path", c.path.string()}});
        EXPECT_FALSE(reply.ok) << c.what;
        EXPECT_EQ(reply.value, Json(c.message)) << c.what;
        EXPECT_EQ(test::files_below(m_models), std::vector<std::string>{}) << c.what;
    }
}

TEST_F(GenericDownloads, FileDownloadStopsOnAbortAndLeavesNoPartialModel) {
    m_web.serve("/vad.bin", Served::stall(test::noise(4'000'000), 300'000));
    const fs::path target = m_models / "ggml-silero-v6.2.0.bin";

    const cmd::ReplyValue reply =
        call_and_abort("download_file", {{"url", url("/vad.bin")}, {"path", target.string()}}, "/vad.bin");
    EXPECT_TRUE(reply.ok) << "an abort replies null: " << reply.value;
    EXPECT_EQ(reply.value, Json());
    EXPECT_EQ(test::files_below(m_models), std::vector<std::string>{}) << "nothing that could pass for a model";
    const auto taskbar = m_app.taskbar().requests();
    ASSERT_FALSE(taskbar.empty());
    EXPECT_EQ(taskbar.back().state, platform::ProgressState::none) << "the abort clears the task bar";
    EXPECT_EQ(m_app.events().listener_count("abort_download"), 0u) << "the listener goes with its download";
}

TEST_F(GenericDownloads, ArchiveIsUnpackedIntoTheNamedFolder) {
    const std::string archive =
        test::make_tar({TarEntry::directory("sherpa-onnx-pyannote/"),
                        TarEntry::file("sherpa-onnx-pyannote/model.onnx", test::noise(5'000'000)),
                        TarEntry::file("sherpa-onnx-pyannote/README.md", "readme")});
    m_web.serve("/seg.tar.bz2", Served::content(archive));
    fs::create_directories(m_models / "seg");
    test::write_bytes(m_models / "seg" / "README.md", "old");
    test::write_bytes(m_models / "seg" / "mine.txt", "kept");

    const cmd::ReplyValue reply =
        m_app.call("download_and_extract_archive",
                   {{"url", url("/seg.tar.bz2")}, {"destFolder", m_models.string()}, {"extractName", "seg"}});
    ASSERT_TRUE(reply.ok) << reply.value;
    EXPECT_EQ(reply.value, Json((m_models / "seg").string()));
    EXPECT_EQ(test::files_below(m_models),
              (std::vector<std::string>{"seg", "seg/README.md", "seg/mine.txt", "seg/model.onnx"}));
    EXPECT_EQ(test::read_bytes(m_models / "seg" / "README.md"), "readme") << "overwritten";
    EXPECT_EQ(temporary_files(), std::vector<std::string>{});

    const std::vector<Json> progress = m_app.events().payloads("download_progress");
    const std::vector<Json> percent = m_app.events().payloads("transcribe_progress");
    ASSERT_FALSE(progress.empty());
    ASSERT_EQ(percent.size(), progress.size()) << "each step sets the main window's progress too";
    EXPECT_DOUBLE_EQ(percent[0].get<double>(), progress[0][0].get<double>() / progress[0][1].get<double>() * 100.0);
    const auto taskbar = m_app.taskbar().requests();
    ASSERT_FALSE(taskbar.empty());
    EXPECT_EQ(taskbar.back().state, platform::ProgressState::none) << "cleared at the end of the body";
}

TEST_F(GenericDownloads, LinksInAnExistingFolderAreReplacedNotFollowed) {
    const fs::path outside = DownloadTestHome::root() / "outside";
    fs::create_directories(outside);
    fs::create_directories(m_models / "seg");
    fs::create_directory_symlink(outside, m_models / "seg" / "sub");
    fs::create_symlink(outside / "file.txt", m_models / "seg" / "file.txt");
    m_web.serve(
        "/seg.tar.bz2",
        Served::content(test::make_tar({TarEntry::file("m/sub/x.onnx", "x"), TarEntry::file("m/file.txt", "f")})));

    const cmd::ReplyValue reply =
        m_app.call("download_and_extract_archive",
                   {{"url", url("/seg.tar.bz2")}, {"destFolder", m_models.string()}, {"extractName", "seg"}});
    ASSERT_TRUE(reply.ok) << reply.value;
    EXPECT_EQ(test::files_below(outside), std::vector<std::string>{}) << "nothing written through the links";
    EXPECT_FALSE(fs::is_symlink(m_models / "seg" / "sub"));
    EXPECT_EQ(test::read_bytes(m_models / "seg" / "sub" / "x.onnx"), "x");
    EXPECT_EQ(test::read_bytes(m_models / "seg" / "file.txt"), "f");
}

TEST_F(GenericDownloads, ArchiveFailuresLeaveNoFolderAndNoTemporaryFile) {
    m_web.serve(
        "/escape.tar.bz2",
        Served::content(test::make_tar({TarEntry::file("m/ok.txt", "ok"), TarEntry::file("m/../../evil.txt", "x")})));
    m_web.serve("/plain.tar",
                Served::content(test::make_tar({TarEntry::file("m/ok.txt", "ok")}, test::Compression::none)));
    struct Case {
        const char* what;
        std::string url;
        std::string name;
        std::string message_start;
    };
    const Case cases[] = {
        {"entry outside", url("/escape.tar.bz2"), "seg", "Refusing archive entry m/../../evil.txt"},
        {"not bzip2", url("/plain.tar"), "seg", "unexpected content for url"},
        {"name climbing up", url("/escape.tar.bz2"), "..", "Invalid folder name"},
        {"name with a separator", url("/escape.tar.bz2"), "a/b", "Invalid folder name"},
        {"empty name", url("/escape.tar.bz2"), "", "Invalid folder name"},
    };
    for (const Case& c : cases) {
        const cmd::ReplyValue reply =
            m_app.call("download_and_extract_archive",
                       {{"url", c.url}, {"destFolder", m_models.string()}, {"extractName", c.name}});
        ASSERT_FALSE(reply.ok) << c.what;
        EXPECT_EQ(reply.value.get<std::string>().rfind(c.message_start, 0), 0u) << c.what << ": " << reply.value;
        EXPECT_EQ(test::files_below(m_models), std::vector<std::string>{}) << c.what;
        EXPECT_FALSE(fs::exists(DownloadTestHome::root() / "evil.txt")) << c.what;
        EXPECT_EQ(temporary_files(), std::vector<std::string>{}) << c.what;
    }
}

TEST_F(GenericDownloads, ArchiveDownloadFailsWithAbortedAndRemovesItsTemporaryFile) {
    m_web.serve("/big.tar.bz2", Served::stall("BZh9" + test::noise(2'000'000), 200'000));
    const cmd::ReplyValue reply = call_and_abort(
        "download_and_extract_archive",
        {{"url", url("/big.tar.bz2")}, {"destFolder", m_models.string()}, {"extractName", "seg"}}, "/big.tar.bz2");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, Json("aborted"));
    EXPECT_EQ(temporary_files(), std::vector<std::string>{});
    EXPECT_EQ(test::files_below(m_models), std::vector<std::string>{});
}

}  // namespace
}  // namespace orlavinth
