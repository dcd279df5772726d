// list_summary_models, download_summary_model and delete_summary_model through the command table, against a local
// model hub.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "archive_builder.hpp"
#include "download_test_app.hpp"
#include "fake_web.hpp"

namespace orlavinth {
namespace {

using platform::Json;
using test::DownloadTestHome;
using test::Served;
namespace fs = std::filesystem;

constexpr const char* k_qwen_path = "/unsloth/Qwen3-0.6B-GGUF/resolve/main/Qwen3-0.6B-Q8_0.gguf";

// The first four bytes are the GGUF magic and the rest is filler: a size of 1000 gives "GGUF" and
// 996 times 'g'. A size below 4 would cut the magic itself.
std::string gguf_body(std::size_t size) {
    std::string body = "GGUF";
    body.resize(size, 'g');
    return body;
}

fs::path llm_dir() {
    return DownloadTestHome::models() / "llm";
}

// The downloads run against a web server inside the test process. What it serves at k_qwen_path
// decides the outcome of a call, and the recorded events show how the download went.
class LanguageModelDownloads : public ::testing::Test {
protected:
    // m_web is constructed before SetUp runs, so its origin is known here and has to be in the
    // environment before the first command is called.
    void SetUp() override {
        ::setenv("ORLAVINTH_MODEL_HUB_ORIGIN", m_web.origin().c_str(), 1);
        ::setenv("ORLAVINTH_DOWNLOAD_STALL_SECONDS", "1", 1);
        // The models folder is shared by the tests of this process, so files left by an earlier
        // one are removed.
        fs::remove_all(DownloadTestHome::models());
    }

    std::vector<std::string> event_names() const {
        std::vector<std::string> names;
        for (const auto& e : m_app.events().emitted()) names.push_back(e.name);
        return names;
    }

    test::FakeWeb m_web;
    // Mutable so that the const event_names() can reach the recorded events.
    mutable test::TestApp m_app;
};

// A body of 1,300,000 bytes passes two steps, at 524,288 and 1,048,576. With a known length the
// end is reported as well; without one only the two steps are, with a total and a progress of 0.
TEST_F(LanguageModelDownloads, ProgressIsThinnedTo512KiBStepsAndTheKnownEnd) {
    struct Case {
        const char* what;
        Served served;
        std::size_t size;
    };
    const std::vector<Case> cases = {
        {"with a length", Served::content(gguf_body(1'300'000)), 1'300'000},
        {"without a length", Served::chunked(gguf_body(1'300'000)), 1'300'000},
        {"short, with a length", Served::content(gguf_body(1000)), 1000},
    };
    // The files stay between the cases, so a later download finds the earlier file in place. The
    // size of 1000 in the last case shows that the new body replaced the 1,300,000 bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_web.serve(k_qwen_path, c.served);
        // Events add up in the application, so they are cleared to leave only those of this case.
        m_app.events().clear();
        const cmd::ReplyValue reply = m_app.call("download_summary_model", {{"id", "qwen3-0.6b-q8"}});
        ASSERT_TRUE(reply.ok) << reply.value;
        EXPECT_EQ(reply.value, Json());
        EXPECT_EQ(test::files_below(llm_dir()), std::vector<std::string>{"Qwen3-0.6B-Q8_0.gguf"}) << "no .part left";
        EXPECT_EQ(test::read_bytes(llm_dir() / "Qwen3-0.6B-Q8_0.gguf").size(), c.size);
        EXPECT_EQ(m_web.user_agent(k_qwen_path), std::nullopt) << "no User-Agent of our own";

        const bool known = c.served.kind == Served::Kind::content;
        const std::vector<Json> progress = m_app.events().payloads("llm:progress");
        std::uint64_t last = 0;
        for (const Json& p : progress) {
            EXPECT_EQ(p["id"], "qwen3-0.6b-q8");
            EXPECT_EQ(p["total"], known ? c.size : 0u);
            const auto received = p["received"].get<std::uint64_t>();
            // The event at the end is exempt from the step size: from 1,048,576 to 1,300,000 only
            // 251,424 bytes are left.
            if (received != c.size) {
                EXPECT_GE(received - last, 524'288u) << "at least 512 KiB more each time";
            }
            if (!known) {
                EXPECT_EQ(p["progress"], 0.0);
            }
            last = received;
        }
        if (known) {
            ASSERT_FALSE(progress.empty());
            // Comparing the dumped text also fixes the order of the keys and the form 1.0, which a
            // comparison of JSON values would let pass.
            EXPECT_EQ(progress.back().dump(), "{\"id\":\"qwen3-0.6b-q8\",\"received\":" + std::to_string(c.size) +
                                                  ",\"total\":" + std::to_string(c.size) + ",\"progress\":1.0}");
            // A body shorter than one step reaches no threshold, so the event at its end is the
            // only one.
            if (c.size < 524'288) {
                EXPECT_EQ(progress.size(), 1u);
            }
        } else {
            EXPECT_EQ(progress.size(), 2u) << "at 512 KiB and 1 MiB, none of its own at the end";
        }
        EXPECT_EQ(event_names().back(), "llm:done");
        EXPECT_EQ(m_app.events().payloads("llm:done").back().dump(), R"({"id":"qwen3-0.6b-q8"})");
    }
}

// A failure has to show up twice with the same text, as the reply of the command and in the
// llm:error event, and leave no partial file behind.
TEST_F(LanguageModelDownloads, FailuresAreRepliedAndSentAsLlmError) {
    struct Case {
        const char* what;
        const char* id;
        std::optional<Served> served;
        std::string message_start;
    };
    const std::vector<Case> cases = {
        {"unknown id (case differs)", "Qwen3-0.6b-q8", std::nullopt, "Unknown summary model 'Qwen3-0.6b-q8'"},
        {"404", "qwen3-0.6b-q8", Served::status(404),
         "HTTP status client error (404 Not Found) for url (" + m_web.origin() + k_qwen_path + ")"},
        {"body cut short", "qwen3-0.6b-q8", Served::cut_short(gguf_body(900'000), 600'000),
         "request or response body error for url"},
        {"a web page instead of a model", "qwen3-0.6b-q8", Served::content("<html>busy</html>"),
         "unexpected content for url"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the answer of the case before, so that a case without one of its own cannot get it
        // by accident.
        m_web.forget(k_qwen_path);
        if (c.served) m_web.serve(k_qwen_path, *c.served);
        m_app.events().clear();
        const cmd::ReplyValue reply = m_app.call("download_summary_model", {{"id", c.id}});
        ASSERT_FALSE(reply.ok);
        const std::string message = reply.value.get<std::string>();
        // Only the start is compared, as some messages go on with details such as the URL.
        EXPECT_TRUE(message.starts_with(c.message_start)) << message;
        const auto events = m_app.events().emitted();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().name, "llm:error");
        EXPECT_EQ(events.back().payload, (Json{{"id", c.id}, {"message", message}}));
        // An id that is refused creates no folder, which gives 0 entries. Once the llm folder
        // exists it is the single entry, and a leftover file would make it 2.
        EXPECT_EQ(test::files_below(DownloadTestHome::models()).size(), fs::exists(llm_dir()) ? 1u : 0u)
            << "the llm folder at most, no partial file";
    }
}

TEST_F(LanguageModelDownloads, ListReportsDownloadedBySizeAndDeleteRemovesTheFile) {
    // Listing neither needs nor creates the folder.
    cmd::ReplyValue reply = m_app.call("list_summary_models");
    ASSERT_TRUE(reply.ok) << reply.value;
    ASSERT_EQ(reply.value.size(), 7u);
    EXPECT_EQ(reply.value[0].dump(),
              "{\"id\":\"qwen3-0.6b-q8\",\"name\":\"Qwen3 0.6B Q8\",\"sizeLabel\":\"680 MB\",\"note\":"
              "\"Fastest \xC2\xB7 light summaries\",\"rec\":false,\"downloaded\":false,\"isTranslation\":false}");
    EXPECT_EQ(reply.value[2]["rec"], true);
    EXPECT_EQ(reply.value[6]["isTranslation"], true);
    EXPECT_FALSE(fs::exists(llm_dir()));

    fs::create_directories(llm_dir());
    // These sizes sit on either side of the limit: 1,000,000 bytes do not count as downloaded,
    // 1,000,001 do. The .part file is larger than both but has another name, so its model stays
    // not downloaded.
    std::ofstream(llm_dir() / "Qwen3-0.6B-Q8_0.gguf", std::ios::binary) << std::string(1'000'000, 'x');
    std::ofstream(llm_dir() / "Qwen3-4B-Q4_K_M.gguf", std::ios::binary) << std::string(1'000'001, 'x');
    std::ofstream(llm_dir() / "Qwen3-1.7B-Q4_K_M.gguf.part", std::ios::binary) << std::string(2'000'000, 'x');
    reply = m_app.call("list_summary_models");
    std::vector<bool> downloaded;
    for (const Json& row : reply.value) downloaded.push_back(row["downloaded"].get<bool>());
    // The rows keep the order of the catalogue; the third is the 4B model, the only one above the
    // limit under its final name.
    EXPECT_EQ(downloaded, (std::vector<bool>{false, false, true, false, false, false, false}));

    EXPECT_TRUE(m_app.call("delete_summary_model", {{"id", "qwen3-4b-q4km"}}).ok);
    EXPECT_FALSE(fs::exists(llm_dir() / "Qwen3-4B-Q4_K_M.gguf"));
    EXPECT_TRUE(m_app.call("delete_summary_model", {{"id", "phi-4-mini-q4km"}}).ok) << "not on disk: no failure";
    // Only the .part file of this model is on disk, so the call succeeds without removing
    // anything.
    EXPECT_TRUE(m_app.call("delete_summary_model", {{"id", "qwen3-1.7b-q4km"}}).ok);
    EXPECT_TRUE(fs::exists(llm_dir() / "Qwen3-1.7B-Q4_K_M.gguf.part")) << "a partial download is left alone";
    EXPECT_EQ(m_app.call("delete_summary_model", {{"id", "nope"}}).value, "Unknown summary model 'nope'");
}

}  // namespace
}  // namespace orlavinth
