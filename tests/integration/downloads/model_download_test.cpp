// download_model, download_asr_model, delete_model, is_asr_archive_model and open_models_folder through the
// command table, against a local model hub and code host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_builder.hpp"
#include "download_test_app.hpp"
#include "engines/file_models.hpp"
#include "fake_web.hpp"

namespace orlavinth {
namespace {

using test::DownloadTestHome;
using test::Served;
using test::TarEntry;
namespace fs = std::filesystem;
using platform::Json;

constexpr const char* k_base_path = "/ggerganov/whisper.cpp/resolve/main/ggml-base.bin";
constexpr const char* k_parakeet_path =
    "/k2-fsa/sherpa-onnx/releases/download/asr-models/sherpa-onnx-nemo-parakeet-tdt-0.6b-v3-int8.tar.bz2";

std::string whisper_body(std::size_t size) {
    std::string body = "lmgg";
    body.resize(size, 'w');
    return body;
}

// The files the Parakeet engine asks for, under the archive's own folder name.
std::string parakeet_archive() {
    const std::string top = "sherpa-onnx-nemo-parakeet-tdt-0.6b-v3-int8/";
    return test::make_tar({TarEntry::directory(top), TarEntry::file(top + "encoder.int8.onnx", test::noise(3'000'000)),
                           TarEntry::file(top + "decoder.int8.onnx", "decoder"),
                           TarEntry::file(top + "joiner.int8.onnx", "joiner"),
                           TarEntry::file(top + "tokens.txt", "tokens")});
}

// Every regular file below the test home that is not inside the models folder.
std::vector<std::string> files_outside_models() {
    std::vector<std::string> out;
    for (const std::string& relative : test::files_below(DownloadTestHome::root())) {
        const fs::path path = DownloadTestHome::root() / relative;
        if (!fs::is_regular_file(fs::symlink_status(path))) continue;
        if (relative.rfind("data/Orlavinth/models/", 0) == 0) continue;
        out.push_back(relative);
    }
    return out;
}

class ModelDownloads : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("ORLAVINTH_MODEL_HUB_ORIGIN", m_web.origin().c_str(), 1);
        ::setenv("ORLAVINTH_CODE_HOST_ORIGIN", m_web.origin().c_str(), 1);
        ::setenv("ORLAVINTH_DOWNLOAD_STALL_SECONDS", "1", 1);
        fs::remove_all(DownloadTestHome::models());
    }

    std::vector<std::string> event_names() const {
        std::vector<std::string> names;
        for (const auto& e : m_app.events().emitted()) names.push_back(e.name);
        return names;
    }

    test::FakeWeb m_web;
    mutable test::TestApp m_app;
};

TEST_F(ModelDownloads, WhisperModelLandsInTheWhisperFolderWithThinnedProgress) {
    const std::string body = whisper_body(1'000'000);
    m_web.serve(k_base_path, Served::content(body));

    const cmd::ReplyValue reply = m_app.call("download_model", {{"id", "whisper-base"}});
    ASSERT_TRUE(reply.ok) << reply.value;
    EXPECT_EQ(reply.value, Json());
    const fs::path whisper = DownloadTestHome::models() / "whisper";
    EXPECT_EQ(test::read_bytes(whisper / "ggml-base.bin"), body);
    EXPECT_EQ(test::files_below(whisper), std::vector<std::string>{"ggml-base.bin"}) << "no .part left";
    EXPECT_EQ(m_web.user_agent(k_base_path), std::nullopt) << "no User-Agent of our own";

    const std::vector<Json> progress = m_app.events().payloads("model:progress");
    ASSERT_EQ(progress.size(), 2u) << "one at the first chunk at or beyond 512 KiB, one at the end";
    EXPECT_EQ(progress[0]["id"], "whisper-base");
    EXPECT_GE(progress[0]["received"].get<std::uint64_t>(), 524'288u);
    EXPECT_LT(progress[0]["received"].get<std::uint64_t>(), 1'000'000u);
    EXPECT_EQ(progress[1].dump(), R"({"id":"whisper-base","received":1000000,"total":1000000,"progress":1.0})");
    EXPECT_EQ(event_names().back(), "model:done");
    EXPECT_EQ(m_app.events().payloads("model:done").front().dump(), R"({"id":"whisper-base"})");
}

TEST_F(ModelDownloads, DistilledModelIsSavedUnderItsLocalName) {
    m_web.serve("/distil-whisper/distil-large-v3-ggml/resolve/main/ggml-model.bin", Served::chunked(whisper_body(600)));
    ASSERT_TRUE(m_app.call("download_model", {{"id", "whisper-distil-large-v3"}}).ok);
    EXPECT_TRUE(fs::exists(DownloadTestHome::models() / "whisper" / "ggml-distil-large-v3.bin"));
    const std::vector<Json> progress = m_app.events().payloads("model:progress");
    EXPECT_TRUE(progress.empty()) << "600 bytes without a length never reach a step";
}

TEST_F(ModelDownloads, ArchiveModelIsUnpackedIntoItsFamilyFolder) {
    const std::string archive = parakeet_archive();
    m_web.serve(k_parakeet_path, Served::content(archive));
    const fs::path folder = DownloadTestHome::models() / "parakeet" / "parakeet-tdt-v3";
    fs::create_directories(folder);  // an empty folder is not an installed model

    const cmd::ReplyValue reply = m_app.call("download_asr_model", {{"id", "parakeet-tdt-v3"}});
    ASSERT_TRUE(reply.ok) << reply.value;
    EXPECT_EQ(test::files_below(DownloadTestHome::models() / "parakeet"),
              (std::vector<std::string>{"parakeet-tdt-v3", "parakeet-tdt-v3/decoder.int8.onnx",
                                        "parakeet-tdt-v3/encoder.int8.onnx", "parakeet-tdt-v3/joiner.int8.onnx",
                                        "parakeet-tdt-v3/tokens.txt"}))
        << "no staging folder left";
    // The engine finds every file it needs where the download put them.
    engines::FileModelRequest request;
    request.model_variant = "tdt-v3";
    const Result<engines::OfflineModel> found =
        engines::resolve_file_model(engines::Family::parakeet, DownloadTestHome::models(), request);
    ASSERT_TRUE(found.ok()) << found.error().message();
    EXPECT_EQ(found->file(engines::ModelRole::tokens), folder / "tokens.txt");
    EXPECT_EQ(test::read_bytes(folder / "tokens.txt"), "tokens");
    EXPECT_EQ(files_outside_models(), std::vector<std::string>{}) << "the temporary archive is gone";

    const std::vector<Json> progress = m_app.events().payloads("model:progress");
    ASSERT_EQ(progress.size(), 4u) << "at 1 and 2 MiB, at the end of the body (under 3 MiB), and after unpacking";
    const std::uint64_t total = archive.size();
    for (std::size_t i = 0; i + 1 < progress.size(); ++i) {
        EXPECT_LE(progress[i]["progress"].get<double>(), 0.97) << "the download ends at 0.97";
        if (i > 0 && progress[i]["received"] != total) {
            EXPECT_GE(progress[i]["received"].get<std::uint64_t>() - progress[i - 1]["received"].get<std::uint64_t>(),
                      1'048'576u);
        }
    }
    EXPECT_EQ(progress.back(),
              (Json{{"id", "parakeet-tdt-v3"}, {"received", total}, {"total", total}, {"progress", 1.0}}));
    EXPECT_EQ(event_names().back(), "model:done");

    // Installed now: only model:done, no request.
    m_app.events().clear();
    ASSERT_TRUE(m_app.call("download_asr_model", {{"id", "parakeet-tdt-v3"}}).ok);
    EXPECT_EQ(m_web.requests(k_parakeet_path), 1);
    EXPECT_EQ(event_names(), std::vector<std::string>{"model:done"});
}

TEST_F(ModelDownloads, ArchiveWithoutALengthReportsZeroTotalsAndEndsAtOne) {
    m_web.serve(k_parakeet_path, Served::chunked(parakeet_archive()));
    const cmd::ReplyValue reply = m_app.call("download_asr_model", {{"id", "parakeet-tdt-v3"}});
    ASSERT_TRUE(reply.ok) << reply.value;
    const std::vector<Json> progress = m_app.events().payloads("model:progress");
    ASSERT_EQ(progress.size(), 3u) << "at 1 and 2 MiB, then after unpacking";
    for (std::size_t i = 0; i + 1 < progress.size(); ++i) {
        EXPECT_EQ(progress[i]["total"], 0);
        EXPECT_EQ(progress[i]["progress"], 0.0);
    }
    EXPECT_EQ(progress.back(), (Json{{"id", "parakeet-tdt-v3"}, {"received", 0}, {"total", 0}, {"progress", 1.0}}));
    EXPECT_EQ(event_names().back(), "model:done");
}

TEST_F(ModelDownloads, EveryFailureEndsWithModelErrorAndLeavesNothing) {
    const std::string body = whisper_body(2'000'000);
    const std::string archive = parakeet_archive();
    struct Case {
        const char* what;
        const char* command;
        const char* id;
        std::optional<Served> served;  // at the id's own path
        std::string message_start;
    };
    const Case cases[] = {
        {"unknown Whisper id", "download_model", "Whisper-base", std::nullopt,
         "Unknown model 'Whisper-base'. One-click download currently supports the Whisper models."},
        {"unknown archive id", "download_asr_model", "whisper-base", std::nullopt, "Unknown ASR model 'whisper-base'"},
        {"404", "download_model", "whisper-base", Served::status(404),
         "HTTP status client error (404 Not Found) for url (" + m_web.origin() + k_base_path + ")"},
        {"500 on an archive", "download_asr_model", "parakeet-tdt-v3", Served::status(500),
         "HTTP status server error (500 Internal Server Error)"},
        {"body cut short", "download_model", "whisper-base", Served::cut_short(body, 700'000),
         "request or response body error for url"},
        {"archive cut short", "download_asr_model", "parakeet-tdt-v3", Served::cut_short(archive, 1000),
         "request or response body error for url"},
        // One byte, then silence (curl averages the speed over its last five seconds, so more bytes only delay it).
        {"stalled server", "download_model", "whisper-base", Served::stall(body, 1),
         "request or response body error for url"},
        {"a web page instead of a model", "download_model", "whisper-base", Served::content("<html>busy</html>"),
         "unexpected content for url"},
        {"a web page instead of an archive", "download_asr_model", "parakeet-tdt-v3",
         Served::content("<html>busy</html>"), "unexpected content for url"},
        {"archive entry with ../", "download_asr_model", "parakeet-tdt-v3",
         Served::content(
             test::make_tar({TarEntry::file("p/ok.txt", "ok"), TarEntry::file("p/../../../evil.txt", "x")})),
         "Refusing archive entry"},
        {"absolute archive entry", "download_asr_model", "parakeet-tdt-v3",
         Served::content(test::make_tar({TarEntry::file("p/ok.txt", "ok"),
                                         TarEntry::file((DownloadTestHome::root() / "evil.txt").string(), "x")})),
         "Refusing archive entry"},
        {"archive link out of the folder", "download_asr_model", "parakeet-tdt-v3",
         Served::content(
             test::make_tar({TarEntry::file("p/ok.txt", "ok"), TarEntry::symlink("p/link", "../../../..")})),
         "Refusing archive entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_web.forget(k_base_path);
        m_web.forget(k_parakeet_path);
        if (c.served)
            m_web.serve(std::string(c.command) == "download_model" ? k_base_path : k_parakeet_path, *c.served);
        m_app.events().clear();

        const cmd::ReplyValue reply = m_app.call(c.command, {{"id", c.id}});
        ASSERT_FALSE(reply.ok);
        const std::string message = reply.value.get<std::string>();
        EXPECT_EQ(message.rfind(c.message_start, 0), 0u) << message;
        const auto events = m_app.events().emitted();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().name, "model:error");
        EXPECT_EQ(events.back().payload, (Json{{"id", c.id}, {"message", message}}));

        EXPECT_EQ(test::files_below(DownloadTestHome::models() / "whisper"), std::vector<std::string>{})
            << "no partial Whisper file";
        EXPECT_FALSE(fs::exists(DownloadTestHome::models() / "parakeet" / "parakeet-tdt-v3")) << "no partial model";
        EXPECT_EQ(files_outside_models(), std::vector<std::string>{});
        if (fs::exists(DownloadTestHome::models() / "parakeet")) {
            EXPECT_EQ(test::files_below(DownloadTestHome::models() / "parakeet"), std::vector<std::string>{})
                << "no staging folder left";
        }
    }
}

TEST_F(ModelDownloads, DeleteAndLookups) {
    const fs::path whisper_file = DownloadTestHome::models() / "whisper" / "ggml-base.bin";
    const fs::path archive_folder = DownloadTestHome::models() / "parakeet" / "parakeet-tdt-v3";
    fs::create_directories(archive_folder / "sub");
    test::write_bytes(whisper_file, "lmgg");
    test::write_bytes(archive_folder / "sub" / "mine.txt", "the user's");

    EXPECT_TRUE(m_app.call("delete_model", {{"id", "whisper-base"}}).ok);
    EXPECT_FALSE(fs::exists(whisper_file));
    EXPECT_TRUE(m_app.call("delete_model", {{"id", "parakeet-tdt-v3"}}).ok);
    EXPECT_FALSE(fs::exists(archive_folder));
    EXPECT_TRUE(fs::exists(archive_folder.parent_path())) << "the family folder stays";
    EXPECT_TRUE(m_app.call("delete_model", {{"id", "whisper-tiny"}}).ok) << "absent is no failure";
    const cmd::ReplyValue unknown = m_app.call("delete_model", {{"id", "Whisper-base"}});
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.value, "Unknown model 'Whisper-base'");

    for (const auto& [id, expected] : std::vector<std::pair<const char*, bool>>{{"parakeet-tdt-v3", true},
                                                                                {"streaming-zipformer-en", true},
                                                                                {"whisper-base", false},
                                                                                {"Parakeet-tdt-v3", false}}) {
        EXPECT_EQ(m_app.call("is_asr_archive_model", {{"id", id}}).value, Json(expected)) << id;
    }

    fs::remove_all(DownloadTestHome::models());
    const cmd::ReplyValue opened = m_app.call("open_models_folder");
    EXPECT_TRUE(opened.ok) << opened.value;
    EXPECT_TRUE(fs::is_directory(DownloadTestHome::models()));
}

}  // namespace
}  // namespace orlavinth
