// Summaries, local translation and one-shot prompts through the command table, on tiny scripted GGUF models whose
// next token is chosen by the current one: the real loader, tokenizer, decoder and sampler run.
#include <gtest/gtest.h>
#include <llama-cpp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "base/utf8_text.hpp"
#include "download_test_app.hpp"
#include "engines/model_caches.hpp"
#include "engines/model_validation.hpp"
#include "llm/job_queue.hpp"
#include "llm/local_translation.hpp"
#include "support/temp_dir.hpp"
#include "tiny_gguf.hpp"

namespace orlavinth {
namespace {

using platform::Json;
using test::DownloadTestHome;
namespace fs = std::filesystem;

// Commands take the id, while the loader looks for the file name that belongs to it. A test
// installs its generated model under that name to have it used for the id.
constexpr const char* k_summary_id = "qwen3-0.6b-q8";
constexpr const char* k_summary_file = "Qwen3-0.6B-Q8_0.gguf";
constexpr const char* k_translation_id = "hy-mt1.5-1.8b";
constexpr const char* k_translation_file = "HY-MT1.5-1.8B-Q4_K_M.gguf";
constexpr const char* k_other_id = "llama-3.2-3b-q4km";
constexpr const char* k_other_file = "Llama-3.2-3B-Instruct-Q4_K_M.gguf";

fs::path llm_dir() {
    return DownloadTestHome::models() / "llm";
}

// Writes over a model already at this path, which the tests use to swap a model between two calls.
// The folder is created first because SetUp removes it.
void install(const char* file, const test::TinyGgufOptions& options) {
    fs::create_directories(llm_dir());
    test::write_tiny_gguf(llm_dir() / file, options);
}

// A model that translates word by word: each listed word is followed by its translation, and that by the end.
test::TinyGgufOptions dictionary(const std::vector<std::pair<std::string, std::string>>& words) {
    test::TinyGgufOptions options;
    options.weights = test::GgufWeights::scripted;
    // The pair Hello and Bonjour gives two steps: Hello is followed by Bonjour, and Bonjour by the
    // end token. A word used both as source and as translation would have its first entry
    // overwritten by the later one.
    for (const auto& [from, to] : words) {
        options.next[from] = to;
        options.next[to] = "</s>";
    }
    return options;
}

// Holds the language-model queue until released, so that calls can be seen to answer before any job ran.
class QueueBlocker {
public:
    QueueBlocker() {
        // The job occupies the queue by waiting on the future, so jobs added later stay behind it.
        // A shared future can be copied along with the closure, which a plain one cannot, and it
        // keeps the common state alive after this object is gone.
        llm::enqueue_job([future = m_release.get_future().share()] { future.wait(); });
    }
    // Leaving the scope lets the queue go on, also when a failed assertion ends the test early.
    ~QueueBlocker() { release(); }
    void release() {
        // Setting a promise twice throws, so the flag makes a release by hand followed by the
        // destructor harmless.
        if (!m_released) m_release.set_value();
        m_released = true;
    }

private:
    std::promise<void> m_release;
    bool m_released = false;
};

// Jobs for summaries report through events, while one-shot prompts and translations answer in the
// reply itself. The helpers cover the first kind: summarize() queues a job and job_events() reads
// what it sent.
class LanguageModels : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(DownloadTestHome::models());
        // A new model file is first loaded in a child: the application in its validation mode.
        engines::set_validator_program(fs::path(test::test_env("ORLAVINTH_BIN_DIR")) / "orlavinth");
    }

    // The reply holds only the id of the job. Its text or its error comes later as an event, so
    // callers wait for summary:done or summary:error before they look at the outcome.
    Json summarize(const Json& req) {
        const cmd::ReplyValue reply = m_app.call("summarize", {{"req", req}});
        EXPECT_TRUE(reply.ok) << reply.value;
        return reply.value;
    }

    // The summary events of one job in order, as "token:<text>", "done:<text>" or "error:<message>".
    std::vector<std::string> job_events(const std::string& job_id) const {
        std::vector<std::string> out;
        for (const auto& e : m_app.events().emitted()) {
            // The name is tested first, so the payload of an unrelated event is not asked for a
            // jobId.
            if (!e.name.starts_with("summary:") || e.payload["jobId"] != job_id) continue;
            // "summary:" has 8 characters, so "summary:done" leaves "done". An error carries its
            // text under "message", the other kinds under "text".
            const std::string kind = e.name.substr(8);
            out.push_back(kind + ":" + e.payload[kind == "error" ? "message" : "text"].get<std::string>());
        }
        return out;
    }

    mutable test::TestApp m_app;
};

TEST_F(LanguageModels, OneShotRunsBeforeAndAfterASummaryInOneProcess) {
    install(k_summary_file, test::default_script());
    const std::string path = (llm_dir() / k_summary_file).string();
    const Json args = {{"modelPath", path}, {"prompt", "the"}, {"maxTokens", 0}};

    const cmd::ReplyValue before = m_app.call("run_llm_inference", args);
    ASSERT_TRUE(before.ok) << before.value;
    EXPECT_EQ(before.value, "<think> plan</think> Hello world") << "raw: thinking and leading space kept";

    // A summary from the same file runs between two one-shot calls, which shows that neither use
    // of llama.cpp disturbs the other within one process.
    summarize({{"text", "notes"}, {"prompt", "Sum up"}, {"modelId", k_summary_id}, {"jobId", "s"}});
    m_app.events().wait_for("summary:done");
    // The summary drops the thinking block and the leading space that the one-shot reply keeps.
    EXPECT_EQ(job_events("s").back(), "done:Hello world");

    Json capped = args;
    // The largest unsigned 32-bit number does not fit a signed one, yet the call has to accept it
    // and give the same text as before.
    capped["nGpuLayers"] = 4'294'967'295u;
    const cmd::ReplyValue after = m_app.call("run_llm_inference", capped);
    ASSERT_TRUE(after.ok) << after.value;
    EXPECT_EQ(after.value, before.value);

    const cmd::ReplyValue missing =
        m_app.call("run_llm_inference", {{"modelPath", path + ".none"}, {"prompt", "x"}, {"maxTokens", 1}});
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.value,
              "Model file not found: " + path + ".none. Please download it from Settings > AI Text Enhancement.");
}

// The thinking block is held back until it closes. If it never does, no token is streamed and the
// whole raw text comes with the done event, so the output is not lost.
TEST_F(LanguageModels, SummaryStreamsOnlyWhatFollowsTheThinkingBlock) {
    struct Case {
        const char* name;
        test::TinyGgufOptions model;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases = {
        {"think, plan, close, words", test::default_script(), {"token: Hello", "token: world", "done:Hello world"}},
        {"never thinks",
         test::scripted_sequence({"Hello", "world"}),
         {"token: Hello", "token: world", "done:Hello world"}},
        {"never closes", test::scripted_sequence({"<think>", "plan"}), {"done:<think> plan"}},
    };
    // The number makes the job ids distinct and is also how many done events to wait for, as
    // events are not cleared between the cases.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The model is replaced at the same path, so each case also needs the new file to be
        // loaded instead of the previous one.
        install(k_summary_file, c.model);
        const std::string job = "job-" + std::to_string(++n);
        {
            // The id comes back while the job still waits its turn.
            QueueBlocker blocker;
            EXPECT_EQ(summarize({{"text", "notes"}, {"prompt", "Sum up"}, {"modelId", k_summary_id}, {"jobId", job}}),
                      job);
            // The blocker holds the queue, so an event at this point would mean that the job ran
            // before its turn.
            EXPECT_TRUE(job_events(job).empty());
        }
        m_app.events().wait_for("summary:done", static_cast<std::size_t>(n));
        EXPECT_EQ(job_events(job), c.events);
    }
}

TEST_F(LanguageModels, QueuedJobsRunOneAfterTheOtherUnderCountedIds) {
    install(k_summary_file, test::default_script());
    // Without a jobId in the request the application makes up the ids itself, here sum-1 and
    // sum-2.
    const Json req = {{"text", "notes"}, {"prompt", "Sum up"}, {"modelId", k_summary_id}};
    {
        QueueBlocker blocker;
        EXPECT_EQ(summarize(req), "sum-1");
        EXPECT_EQ(summarize(req), "sum-2");
    }
    m_app.events().wait_for("summary:done", 2);
    std::vector<std::string> order;
    for (const auto& e : m_app.events().emitted()) order.push_back(e.payload["jobId"].get<std::string>());
    // Each job sends two tokens and one done, six events in all. Jobs that overlapped would mix
    // the two ids.
    EXPECT_EQ(order, (std::vector<std::string>{"sum-1", "sum-1", "sum-1", "sum-2", "sum-2", "sum-2"}));
}

TEST_F(LanguageModels, SummaryFailuresBeforeAndDuringTheJob) {
    const Json base = {{"text", "notes"}, {"prompt", "Sum up"}, {"jobId", "j"}};
    const auto with_model = [&](const char* id) {
        Json req = base;
        req["modelId"] = id;
        return m_app.call("summarize", {{"req", req}});
    };
    // Ids are compared with their case, so the upper-case form is unknown although the model
    // exists.
    EXPECT_EQ(with_model("QWEN3-0.6B-Q8").value, "Unknown summary model 'QWEN3-0.6B-Q8'");
    // A model that is not on disk is refused in the reply, before anything is queued. The overlong
    // text further down is found only when the job runs, so it arrives as an event.
    EXPECT_EQ(with_model(k_summary_id).value,
              "Summary model 'qwen3-0.6b-q8' is not downloaded. Download it in Settings \u2192 AI.");
    EXPECT_EQ(m_app.events().emitted().size(), 0u) << "no job, no event";

    // More tokens than the context holds: byte tokens, one per character.
    install(k_summary_file, test::default_script());
    summarize({{"text", std::string(9'000, 'x')}, {"prompt", "Sum up"}, {"modelId", k_summary_id}, {"jobId", "long"}});
    m_app.events().wait_for("summary:error");
    const std::vector<std::string> events = job_events("long");
    // The prompt fails before the first token is generated, so the error is the only event of the
    // job.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].starts_with("error:decode prompt: ")) << events[0];
}

TEST_F(LanguageModels, LocalTranslationKeepsOrderAndItsLoadedModel) {
    install(k_translation_file, dictionary({{"Hello", "Bonjour"}, {"world", "monde"}}));
    install(k_other_file, dictionary({{"Hello", "Hola"}, {"world", "mundo"}}));
    const auto translate = [&](const char* model, std::vector<std::string> texts) {
        return m_app.call("translate_local", {{"texts", texts}, {"target", "French"}, {"modelId", model}});
    };
    // The counter covers the whole process, so the checks compare with its value at the start. It
    // rises by one for the first two calls together, by one for the other model and by one after
    // the release.
    const int loads = llm::translator_loads();

    cmd::ReplyValue reply = translate(k_translation_id, {});
    EXPECT_EQ(reply.value, Json::array());
    EXPECT_EQ(llm::translator_loads(), loads) << "nothing to translate, nothing loaded";

    reply = translate(k_translation_id, {" Hello", "", " \t ", " world"});
    ASSERT_TRUE(reply.ok) << reply.value;
    // Blank texts give empty strings and keep their places, so the answers still line up with the
    // inputs, four for four.
    EXPECT_EQ(reply.value, (Json{"Bonjour", "", "", "monde"}));
    reply = translate(k_translation_id, {" world", " Hello"});
    // The same words in the other order come back in the other order, from the model that is
    // already loaded.
    EXPECT_EQ(reply.value, (Json{"monde", "Bonjour"}));
    EXPECT_EQ(llm::translator_loads(), loads + 1) << "loaded once for both calls";

    reply = translate(k_other_id, {" Hello"});
    EXPECT_EQ(reply.value, (Json{"Hola"}));
    EXPECT_EQ(llm::translator_loads(), loads + 2) << "another model replaces it";

    engines::release_model_caches();
    // This is the same model as in the call before; only the release makes a new load necessary.
    reply = translate(k_other_id, {" world"});
    EXPECT_EQ(reply.value, (Json{"mundo"}));
    EXPECT_EQ(llm::translator_loads(), loads + 3) << "released models are loaded again";

    reply = translate("hy-mt", {" Hello"});
    EXPECT_EQ(reply.value, "Unknown summary model 'hy-mt'");
}

TEST_F(LanguageModels, BrokenModelFilesFailWithTheLoadTextAndTheAppGoesOn) {
    test::TempDir dir;
    const fs::path good = dir / "good.gguf";
    const std::uintmax_t size = test::write_tiny_gguf(good, test::default_script());
    // The bytes of a valid model are kept in memory, so the broken variants differ from a working
    // file only in what was done to them.
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::ifstream(good, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    // A GGUF header starts with a 4-byte magic and a 4-byte version, so bytes 8 to 15 are the
    // tensor count. Filled with 0xFF they claim far more tensors than the file holds.
    const std::vector<std::pair<std::string, std::string>> broken = {
        {"truncated", bytes.substr(0, bytes.size() / 2)},
        {"header only", bytes.substr(0, 64)},
        {"not gguf", "this is a text file, not a model\n"},
        {"bad tensor count", std::string(bytes).replace(8, 8, std::string(8, '\xFF'))},
    };
    for (const auto& [name, content] : broken) {
        SCOPED_TRACE(name);
        const fs::path file = dir / (name + ".gguf");
        std::ofstream(file, std::ios::binary) << content;
        const cmd::ReplyValue reply =
            m_app.call("run_llm_inference", {{"modelPath", file.string()}, {"prompt", "x"}, {"maxTokens", 1}});
        EXPECT_FALSE(reply.ok);
        // The three paths share the ending of the message and differ in its beginning: this one
        // names the file, translation starts with "load translator" and summaries with "load LLM".
        EXPECT_EQ(reply.value, "Failed to load model '" + file.string() + "': null result from llama cpp");
    }

    fs::create_directories(llm_dir());
    std::ofstream(llm_dir() / k_translation_file, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    EXPECT_EQ(
        m_app.call("translate_local", {{"texts", {" Hello"}}, {"target", "x"}, {"modelId", k_translation_id}}).value,
        "load translator: null result from llama cpp");
    std::ofstream(llm_dir() / k_summary_file, std::ios::binary) << "GGUF but nothing else";
    // The request itself succeeds, since the file exists; the broken content is found when the
    // queued job loads it.
    summarize({{"text", "t"}, {"prompt", "p"}, {"modelId", k_summary_id}, {"jobId", "broken"}});
    m_app.events().wait_for("summary:error");
    EXPECT_EQ(job_events("broken"), std::vector<std::string>{"error:load LLM: null result from llama cpp"});

    // A good model still works afterwards.
    const cmd::ReplyValue reply =
        m_app.call("run_llm_inference", {{"modelPath", good.string()}, {"prompt", "the"}, {"maxTokens", 1}});
    // The limit is 1 here, yet the whole scripted answer is expected, the same text that a limit
    // of 0 gives elsewhere.
    EXPECT_EQ(reply.value, "<think> plan</think> Hello world");
}

// Files llama.cpp asserts on, ending the whole process, instead of refusing them: every path answers with an error
// and the next valid job works. The expert groups pass the header check and are caught by the trial load in a
// child; a translation model replaced at its path is loaded again.
TEST_F(LanguageModels, CraftedModelFilesAreAnErrorOnEveryPath) {
    // The model is the valid default one apart from the given header keys, so a refusal can only
    // come from these.
    const auto crafted = [](std::map<std::string, std::uint32_t> keys) {
        test::TinyGgufOptions options = test::default_script();
        options.metadata_u32 = std::move(keys);
        return options;
    };
    const auto translate = [&] {
        return m_app.call("translate_local", {{"texts", {" Hello"}}, {"target", "x"}, {"modelId", k_translation_id}});
    };
    const std::string path = (llm_dir() / k_summary_file).string();
    const auto one_shot = [&] {
        return m_app.call("run_llm_inference", {{"modelPath", path}, {"prompt", "the"}, {"maxTokens", 1}});
    };
    struct Case {
        const char* name;
        std::map<std::string, std::uint32_t> keys;
        std::string detail;  // after each path's load prefix
    };
    // The first five cases break a range that is checked in the header, and the message names the
    // key and its value. 1U << 31U is 2147483648, which would turn negative in a signed 32-bit
    // number. The last case is caught only by the trial load, which ends with a signal.
    const std::vector<Case> cases = {
        {"no layers", {{"llama.block_count", 0}}, "the model file's llama.block_count is 0, outside 1 to 512"},
        {"1000 layers", {{"llama.block_count", 1000}}, "the model file's llama.block_count is 1000, outside 1 to 512"},
        {"2^31 layers",
         {{"llama.block_count", 1U << 31U}},
         "the model file's llama.block_count is 2147483648, outside 1 to 512"},
        {"8 of 4 experts",
         {{"llama.expert_count", 4}, {"llama.expert_used_count", 8}},
         "the model file's llama.expert_used_count is 8, outside 1 to llama.expert_count (4)"},
        {"2 experts of none",
         {{"llama.expert_used_count", 2}},
         "the model file's llama.expert_used_count is 2 without llama.expert_count"},
        {"expert groups without experts",
         {{"llama.expert_group_count", 3}},
         "llama.cpp ended its trial load of the file (signal: 6 (SIGABRT))"},
    };
    // A valid translation model is loaded first, so the crafted file that replaces it meets a
    // model still held in memory. An answer of Bonjour later on would mean that the replacement
    // went unnoticed.
    install(k_translation_file, dictionary({{"Hello", "Bonjour"}}));
    ASSERT_EQ(translate().value, (Json{"Bonjour"}));

    // Counts over the cases and prompts, six times two, and serves both as part of the job id and
    // as the number of error events to wait for.
    std::size_t jobs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        install(k_summary_file, crafted(c.keys));
        install(k_translation_file, crafted(c.keys));
        EXPECT_EQ(one_shot().value, "Failed to load model '" + path + "': " + c.detail);
        EXPECT_EQ(translate().value, "load translator: " + c.detail);
        // Dictation's clean-up is a summary with its own prompt; on an error it types the raw text.
        for (const char* prompt : {"Sum up", "Clean up this dictated text"}) {
            const std::string job = "crafted-" + std::to_string(++jobs);
            summarize({{"text", "notes"}, {"prompt", prompt}, {"modelId", k_summary_id}, {"jobId", job}});
            m_app.events().wait_for("summary:error", jobs);
            // The error is the only event of the job, so no text was streamed before the load
            // failed.
            EXPECT_EQ(job_events(job), std::vector<std::string>{"error:load LLM: " + c.detail});
        }
    }

    install(k_summary_file, test::default_script());
    install(k_translation_file, dictionary({{"Hello", "Hola"}}));
    EXPECT_EQ(one_shot().value, "<think> plan</think> Hello world");
    // Hola instead of the Bonjour from the start shows that the file now at the path is used and
    // not the model loaded first.
    EXPECT_EQ(translate().value, (Json{"Hola"}));
    summarize({{"text", "notes"}, {"prompt", "Sum up"}, {"modelId", k_summary_id}, {"jobId", "valid"}});
    m_app.events().wait_for("summary:done");
    EXPECT_EQ(job_events("valid").back(), "done:Hello world");
}

TEST_F(LanguageModels, PiecesLongerThanEightBytesAndSplitCharacters) {
    test::TempDir dir;
    // The bytes C3 and A9 together are the letter é. Taken one by one neither is valid UTF-8, so
    // each becomes U+FFFD and the reply holds two replacement characters.
    const std::vector<std::pair<test::TinyGgufOptions, std::string>> cases = {
        // A control token's text is 12 bytes: fetched on the second try.
        {test::scripted_sequence({"<|im_start|>", "Hello"}), "<|im_start|> Hello"},
        // The two bytes of one character in two tokens: each piece is turned into text on its own.
        {test::scripted_sequence({"<0xC3>", "<0xA9>"}), "\uFFFD\uFFFD"},
    };
    for (const auto& [model, text] : cases) {
        SCOPED_TRACE(text);
        test::write_tiny_gguf(dir / "m.gguf", model);
        const cmd::ReplyValue reply = m_app.call(
            "run_llm_inference", {{"modelPath", (dir / "m.gguf").string()}, {"prompt", "x"}, {"maxTokens", 1}});
        ASSERT_TRUE(reply.ok) << reply.value;
        EXPECT_EQ(reply.value, text);
    }
}

// Generation takes the most probable token at every step: the one-shot text of a random-weight model is what
// following llama.cpp's logits by hand gives, the largest taken each time, over the whole budget.
TEST_F(LanguageModels, EveryGeneratedTokenIsTheMostProbableOne) {
    test::TempDir dir;
    test::TinyGgufOptions random;
    // The comparison runs for a fixed number of steps, so the model must not pick an end token on
    // the way.
    random.never_ends = true;
    const fs::path file = dir / "random.gguf";
    test::write_tiny_gguf(file, random);
    const std::string prompt = "the meeting";
    const cmd::ReplyValue reply =
        m_app.call("run_llm_inference", {{"modelPath", file.string()}, {"prompt", prompt}, {"maxTokens", 0}});
    ASSERT_TRUE(reply.ok) << reply.value;

    // The same model, context size and prompt batch as the call.
    llama_model_params mparams = llama_model_default_params();
    // Returning true lets the load go on; false would cancel it.
    mparams.progress_callback = [](float, void*) { return true; };
    const llama_model_ptr model{llama_model_load_from_file(file.c_str(), mparams)};
    ASSERT_NE(model, nullptr);
    llama_context_params cparams = llama_context_default_params();
    // A batch as large as the context lets the prompt be decoded in one call.
    cparams.n_ctx = cparams.n_batch = 4096;
    const llama_context_ptr context{llama_init_from_model(model.get(), cparams)};
    ASSERT_NE(context, nullptr);
    const llama_vocab* vocab = llama_model_get_vocab(model.get());
    const auto length = static_cast<std::int32_t>(prompt.size());
    // The prompt has 11 characters, so 64 places are enough even at one token per byte.
    // llama_tokenize returns the number written, and the resize cuts the unused rest.
    std::vector<llama_token> tokens(64);
    tokens.resize(
        static_cast<std::size_t>(llama_tokenize(vocab, prompt.data(), length, tokens.data(), 64, true, true)));
    // The batch points at the given array and does not copy it, so `tokens` has to live until the
    // decode. For the same reason `token` is declared outside the loop.
    llama_batch batch = llama_batch_get_one(tokens.data(), static_cast<std::int32_t>(tokens.size()));
    llama_token token = 0;
    std::string expected;
    // 512 steps are the budget that the call uses for a limit of 0.
    for (int step = 0; step < 512; ++step) {
        ASSERT_EQ(llama_decode(context.get(), batch), 0);
        const float* logits = llama_get_logits_ith(context.get(), -1);
        // Index -1 gives the logits of the last token in the batch. The position of the largest
        // value is the token id, and the first one wins when two are equal.
        token = static_cast<llama_token>(std::max_element(logits, logits + llama_vocab_n_tokens(vocab)) - logits);
        ASSERT_FALSE(llama_vocab_is_eog(vocab, token));
        char piece[64];
        const std::int32_t n =
            llama_token_to_piece(vocab, token, piece, static_cast<std::int32_t>(sizeof piece), 0, true);
        // The pieces are turned into text one at a time, as in the call, so a character split over
        // two tokens gives the same replacement characters on both sides.
        expected += lossy_utf8(std::string(piece, static_cast<std::size_t>(n)));
        // From here on a batch holds only the new token; the earlier ones are already in the
        // context's memory.
        batch = llama_batch_get_one(&token, 1);
    }
    EXPECT_EQ(reply.value, expected);
}

TEST_F(LanguageModels, GenerationThatFillsTheContextFails) {
    test::TempDir dir;
    test::TinyGgufOptions looping;
    looping.weights = test::GgufWeights::scripted;
    // The two words lead to each other and neither to the end token, so generation stops only at a
    // limit. The fallback gives a token without an entry, such as the last x of the prompt, a way
    // into the loop.
    looping.next = {{"the", "plan"}, {"plan", "the"}};
    looping.fallback = "the";
    test::write_tiny_gguf(dir / "loop.gguf", looping);
    // The prompt leaves fewer free places in the 4,096-token context than the 512 tokens allowed.
    const cmd::ReplyValue reply = m_app.call(
        "run_llm_inference",
        {{"modelPath", (dir / "loop.gguf").string()}, {"prompt", std::string(3'900, 'x')}, {"maxTokens", 0}});
    // At one token per character, 3,900 of 4,096 places are taken and at most 196 are left, so the
    // context is full long before 512 tokens. llama_decode then returns 1, and the call fails
    // instead of giving back the text so far.
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, "Token decode error: Decode Error 1: NoKvCacheSlot");
}

}  // namespace
}  // namespace orlavinth
