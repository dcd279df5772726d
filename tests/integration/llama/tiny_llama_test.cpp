// llama.cpp against the generated tiny models: the real loader, tokenizer, decoder and sampler run.
#include "support/temp_dir.hpp"
#include "tiny_gguf.hpp"

#include <gtest/gtest.h>
#include <llama-cpp.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program. It stands outside the namespaces so that it names
// the C library's variable, which hands the test's environment on to the spawned tool.
extern char** environ;

namespace orlavinth::test {
namespace {

// With never, sampling goes on to the token limit even past an end token. With
// at_end_of_generation the end token is still part of the result, as its last element.
enum class Stop { never, at_end_of_generation };

void drop_log(ggml_log_level, const char*, void*) {}

// Without a progress callback the loader prints dots to stderr.
bool keep_loading(float, void*) {
    return true;
}

// The tests write a model file, load it, tokenize a prompt and pass the tokens to generate(). The
// helpers are static and keep no state between calls, so a test can run the same model twice and
// compare the results.
class TinyLlama : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Installed before the backend starts, so that its start-up messages are dropped as well.
        llama_log_set(drop_log, nullptr);
        llama_backend_init();
    }
    static void TearDownTestSuite() { llama_backend_free(); }

    static llama_model_ptr load(const std::filesystem::path& path) {
        llama_model_params params = llama_model_default_params();
        // Keeps the layers on the CPU, so the result does not depend on a GPU in the machine.
        params.n_gpu_layers = 0;
        params.progress_callback = keep_loading;
        llama_model_ptr model{llama_model_load_from_file(path.c_str(), params)};
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // only recorded here and callers assert on the pointer again before using it.
        EXPECT_NE(model, nullptr) << path;
        return model;
    }

    static std::vector<llama_token> tokenize(const llama_model* model, const std::string& text) {
        const llama_vocab* vocab = llama_model_get_vocab(model);
        const auto len = static_cast<std::int32_t>(text.size());
        // First call returns minus the needed count.
        const std::int32_t needed = -llama_tokenize(vocab, text.data(), len, nullptr, 0, true, true);
        std::vector<llama_token> tokens(static_cast<std::size_t>(needed));
        // The two flags add the vocabulary's begin token and turn the text of control tokens into
        // single tokens. Both calls need the same flags, or the count from the first would not fit
        // the second.
        EXPECT_EQ(llama_tokenize(vocab, text.data(), len, tokens.data(), needed, true, true), needed);
        return tokens;
    }

    // As a stream shows it: control tokens print nothing, user-defined ones (<think>) print their text.
    static std::string token_text(const llama_model* model, llama_token token) {
        char buf[64];
        const std::int32_t n = llama_token_to_piece(llama_model_get_vocab(model), token, buf,
                                                    static_cast<std::int32_t>(sizeof buf), 0, false);
        // A negative count means that the piece does not fit into the 64 bytes. It becomes an
        // empty string, so such a token would show up as missing text.
        return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
    }

    // Greedy decoding in a fresh context.
    static std::vector<llama_token> generate(llama_model* model, std::vector<llama_token> prompt, std::size_t max_new,
                                             Stop stop) {
        llama_context_params cparams = llama_context_default_params();
        // Has to hold the prompt together with the tokens generated after it.
        cparams.n_ctx = 256;
        // A new context starts with no memory of earlier tokens, which makes two calls with the
        // same prompt comparable.
        const llama_context_ptr ctx{llama_init_from_model(model, cparams)};
        if (!ctx) {
            ADD_FAILURE() << "llama_init_from_model failed";
            return {};
        }
        const llama_sampler_ptr sampler{llama_sampler_chain_init(llama_sampler_chain_default_params())};
        // The chain takes ownership of the greedy sampler, so freeing the chain is enough. Greedy
        // picks the highest score and involves no random numbers.
        llama_sampler_chain_add(sampler.get(), llama_sampler_init_greedy());

        std::vector<llama_token> out;
        llama_token next = 0;
        // The batch points at the tokens and does not copy them. That is why prompt is a copy
        // owned by this function and why next is declared outside the loop.
        llama_batch batch = llama_batch_get_one(prompt.data(), static_cast<std::int32_t>(prompt.size()));
        // The first pass decodes the whole prompt and later passes decode the one token sampled
        // before. The token sampled last is returned without being decoded.
        while (out.size() < max_new) {
            if (const std::int32_t rc = llama_decode(ctx.get(), batch); rc != 0) {
                ADD_FAILURE() << "llama_decode returned " << rc;
                break;
            }
            // Index -1 selects the scores of the last decoded position, which predict the next
            // token.
            next = llama_sampler_sample(sampler.get(), ctx.get(), -1);
            out.push_back(next);
            if (stop == Stop::at_end_of_generation && llama_vocab_is_eog(llama_model_get_vocab(model), next)) break;
            batch = llama_batch_get_one(&next, 1);
        }
        return out;
    }

    static std::string chat_prompt(const llama_model* model, const char* user_text) {
        const char* tmpl = llama_model_chat_template(model, nullptr);
        EXPECT_NE(tmpl, nullptr);
        const llama_chat_message message{"user", user_text};
        std::vector<char> buf(512);
        const std::int32_t n =
            llama_chat_apply_template(tmpl, &message, 1, true, buf.data(), static_cast<std::int32_t>(buf.size()));
        EXPECT_GT(n, 0);
        EXPECT_LE(n, static_cast<std::int32_t>(buf.size()));
        return std::string(buf.data(), static_cast<std::size_t>(std::max(n, 0)));
    }
};

// Sizes the string from the file and reads in binary mode, so a comparison covers the exact bytes.
// A missing file makes file_size throw, which fails the test.
std::string read_bytes(const std::filesystem::path& path) {
    std::string bytes(static_cast<std::size_t>(std::filesystem::file_size(path)), '\0');
    std::ifstream in(path, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

TEST_F(TinyLlama, RandomModelIsFixedBySeedAndDecodesTheSameTokensTwice) {
    TempDir dir;
    TinyGgufOptions options;
    options.seed = 7;
    write_tiny_gguf(dir / "a.gguf", options);
    write_tiny_gguf(dir / "b.gguf", options);
    options.seed = 8;
    write_tiny_gguf(dir / "c.gguf", options);
    EXPECT_EQ(read_bytes(dir / "a.gguf"), read_bytes(dir / "b.gguf"));
    EXPECT_NE(read_bytes(dir / "a.gguf"), read_bytes(dir / "c.gguf"));

    const llama_model_ptr model = load(dir / "a.gguf");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(llama_vocab_n_tokens(llama_model_get_vocab(model.get())),
              static_cast<std::int32_t>(tiny_gguf_vocab().size()));

    // Whole words come out as one token each, anything else as bytes.
    const std::vector<llama_token> prompt = tokenize(model.get(), "Hello world, the plan");
    // The leading 1 is the begin token that tokenize() asks for. The comma is not a word of the
    // vocabulary and becomes the token of its byte, 0x2C, while the spaces between the words add
    // no tokens of their own.
    const std::vector<llama_token> expected = {1,
                                               tiny_gguf_token("Hello"),
                                               tiny_gguf_token("world"),
                                               tiny_gguf_token("<0x2C>"),
                                               tiny_gguf_token("the"),
                                               tiny_gguf_token("plan")};
    EXPECT_EQ(prompt, expected);

    // Random weights may pick an end token at any step, so stopping there would make the length of
    // 16 unreliable.
    const auto first = generate(model.get(), prompt, 16, Stop::never);
    const auto second = generate(model.get(), prompt, 16, Stop::never);
    ASSERT_EQ(first.size(), 16u);
    EXPECT_EQ(first, second);
}

struct ScriptCase {
    const char* name;
    TinyGgufOptions options;
    std::vector<std::string> expected;  // every generated token
    bool ends;                          // the last expected token ends generation
    std::string text;                   // the tokens before the end, concatenated as a stream would show them
};

TEST_F(TinyLlama, ScriptedModelGeneratesItsChainThenEndsGeneration) {
    TinyGgufOptions padded = scripted_sequence({"Bonjour", "le", "monde"}, "<|im_end|>");
    padded.min_file_bytes = 1'000'000;
    // A token without an entry in next is followed by the fallback. Here the end of the prompt
    // gives "the", then come "plan" and "<think>", and "<think>" has no entry, so the chain starts
    // again at "the".
    TinyGgufOptions looping;
    looping.weights = GgufWeights::scripted;
    looping.next = {{"the", "plan"}, {"plan", "<think>"}};
    looping.fallback = "the";

    const std::vector<ScriptCase> cases = {
        {"think block then words",
         default_script(),
         {"<think>", "plan", "</think>", "Hello", "world", "</s>"},
         true,
         "<think> plan</think> Hello world"},
        {"end of turn, file over 1 MB", padded, {"Bonjour", "le", "monde", "<|im_end|>"}, true, " Bonjour le monde"},
        {"an explicit map can loop",
         looping,
         {"the", "plan", "<think>", "the", "plan", "<think>"},
         false,
         " the plan<think> the plan<think>"},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::uintmax_t size = write_tiny_gguf(dir / "m.gguf", c.options);
        EXPECT_GE(size, c.options.min_file_bytes);
        const llama_model_ptr model = load(dir / "m.gguf");
        ASSERT_NE(model, nullptr);

        // The template's control tokens are real tokens, not bytes.
        const std::vector<llama_token> prompt = tokenize(model.get(), chat_prompt(model.get(), "Summarise the notes"));
        // Fatal, because the next line reads index 1. Index 0 holds the begin token, so the
        // template's first marker comes second.
        ASSERT_GE(prompt.size(), 2u);
        EXPECT_EQ(prompt[1], tiny_gguf_token("<|im_start|>"));

        // The limit equals the expected length, so the looping case is cut off after 6 tokens. For
        // the other cases the length alone does not prove that generation ended; the end token
        // check below does.
        const auto out = generate(model.get(), prompt, c.expected.size(), Stop::at_end_of_generation);
        std::vector<llama_token> expected;
        for (const std::string& t : c.expected) expected.push_back(tiny_gguf_token(t));
        EXPECT_EQ(out, expected);

        const llama_vocab* vocab = llama_model_get_vocab(model.get());
        std::string text;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const bool last = i + 1 == out.size();
            // Holds in both directions: an end token in the middle fails, and so does a last token
            // that should end generation but does not.
            EXPECT_EQ(llama_vocab_is_eog(vocab, out[i]), c.ends && last) << i;
            if (!(c.ends && last)) text += token_text(model.get(), out[i]);
        }
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(TinyLlama, CommandLineWritesWhatTheLibraryWrites) {
    TempDir dir;
    const std::string tool = test_env("ORLAVINTH_BIN_DIR") + "/make_tiny_gguf";
    const std::string out = (dir / "cli.gguf").string();
    std::vector<std::string> args = {tool, out, "--scripted", "--seed", "3", "--min-bytes", "1000000"};
    // The argument array must be mutable pointers closed by a null. They point into the strings of
    // args, which therefore must not change or go away before the spawn.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn returns the error number itself and 0 on success.
    ASSERT_EQ(posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ), 0) << tool;
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit code is meaningful only after a normal exit, so this check has to come first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // These options must mirror the arguments given to the tool: the default script, seed 3 and at
    // least 1,000,000 bytes. Any difference in how the tool fills its options shows up in the byte
    // comparison.
    TinyGgufOptions options = default_script();
    options.seed = 3;
    options.min_file_bytes = 1'000'000;
    write_tiny_gguf(dir / "lib.gguf", options);
    EXPECT_EQ(read_bytes(dir / "cli.gguf"), read_bytes(dir / "lib.gguf"));
}

}  // namespace
}  // namespace orlavinth::test
