// Generation through run_llm_inference and the time to the first summary:token, against llama.cpp's own loop on
// the same model in the same process with the same threads. The model is random-weight, 8-bit, with the
// dimensions of the catalogue's smallest chat model (1024 wide, 28 layers, 16 heads over 8 key/value heads, 3072
// feed-forward, a 151,936-token vocabulary) and never ends its answer, so every generation run generates its whole
// budget; the summary side stops at its first token.
//   bench_llm_generation MODELS_FOLDER [RUNS]   (bench/llm_generation.sh prepares the folders)
// Prints each round and RESULT lines: time per generated token (target ratio <= 1.05, i.e. >= 0.95 of llama.cpp's
// tokens per second) and time to the first token (target <= 1.1), and the summary's peak memory. llama.cpp's loop
// also runs with the sampler chain generation used before (temperature and top-p in front of the greedy pick):
// the same tokens, and what the two stages cost.
#include <llama-cpp.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_timing.hpp"
#include "engines/llama_engine.hpp"
#include "engines/model_validation.hpp"
#include "llm/one_shot.hpp"
#include "llm/prompts.hpp"
#include "llm/summaries.hpp"
#include "platform/app_handle.hpp"
#include "tiny_gguf.hpp"

namespace {

namespace fs = std::filesystem;
using orlavinth::bench::Clock;
using orlavinth::bench::seconds_since;

constexpr std::uint32_t k_new_tokens = 512;  // what run_llm_inference allows at the least

// Resident memory now, from /proc/self/status.
long rss_kib() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
    }
    std::fclose(f);
    return kib;
}

// Records when the first summary:token arrives, then stops the job by throwing from the emit (a summary has no
// cancel; the job reports the throw as its error and frees its model): generating the whole summary every round
// took most of the benchmark's time and told nothing about the first token.
class TimingEvents : public orlavinth::platform::EventBus {
public:
    orlavinth::Result<void> emit(std::string_view name, const orlavinth::Json&,
                                 orlavinth::platform::EventTarget) override {
        const std::lock_guard lock(m_mutex);
        if (name == "summary:token" && !m_first) {
            m_first = Clock::now();
            m_rss_at_first = rss_kib();  // the model and its context are in use now
            throw std::runtime_error("first token timed");
        }
        if (name == "summary:done" || name == "summary:error") {
            m_done = true;
            m_changed.notify_all();
        }
        return {};
    }
    orlavinth::Result<void> emit_to(std::string_view, std::string_view, const orlavinth::Json&) override { return {}; }
    orlavinth::platform::ListenerId listen(std::string, orlavinth::platform::EventHandler) override { return 0; }
    void unlisten(orlavinth::platform::ListenerId) override {}
    bool has_window(std::string_view) const override { return true; }

    void reset() {
        const std::lock_guard lock(m_mutex);
        m_first.reset();
        m_done = false;
    }
    long rss_at_first() {
        const std::lock_guard lock(m_mutex);
        return m_rss_at_first;
    }
    // Seconds from `start` to the first token, once the job has ended; -1 when it sent none.
    double wait(Clock::time_point start) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_done; });
        if (!m_first) return -1.0;
        return std::chrono::duration<double>(*m_first - start).count();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Clock::time_point> m_first;
    long m_rss_at_first = 0;
    bool m_done = false;
};

class NoLoop : public orlavinth::platform::MainLoop {
public:
    void post(std::function<void()> fn) override { fn(); }
    bool on_main_thread() const override { return false; }
};

struct BaselineTimes {
    double first_token = 0;  // load, context, prompt decode and the first sample
    double total = 0;
    std::vector<llama_token> tokens;
};

// The sampler the generation ran before it took the most probable token alone: temperature 0.7 and top-p 0.9 in
// front of the same greedy pick.
enum class Sampler { greedy, tempered_chain };

// llama.cpp's own loop as its simple example runs it: one batch for the prompt, then one token at a time.
BaselineTimes baseline(const fs::path& model_path, const std::string& prompt, std::uint32_t n_ctx,
                       std::uint32_t new_tokens, Sampler kind = Sampler::greedy) {
    const Clock::time_point start = Clock::now();
    llama_model_params mparams = llama_model_default_params();
    mparams.n_gpu_layers = 99;
    mparams.progress_callback = [](float, void*) { return true; };
    const llama_model_ptr model{llama_model_load_from_file(model_path.c_str(), mparams)};
    const llama_vocab* vocab = llama_model_get_vocab(model.get());
    llama_context_params cparams = llama_context_default_params();
    cparams.n_ctx = n_ctx;
    cparams.n_batch = n_ctx;
    const llama_context_ptr ctx{llama_init_from_model(model.get(), cparams)};
    const auto len = static_cast<std::int32_t>(prompt.size());
    std::vector<llama_token> tokens(
        static_cast<std::size_t>(-llama_tokenize(vocab, prompt.data(), len, nullptr, 0, true, true)));
    llama_tokenize(vocab, prompt.data(), len, tokens.data(), static_cast<std::int32_t>(tokens.size()), true, true);
    const llama_sampler_ptr sampler{llama_sampler_chain_init(llama_sampler_chain_default_params())};
    if (kind == Sampler::tempered_chain) {
        llama_sampler_chain_add(sampler.get(), llama_sampler_init_temp(0.7F));
        llama_sampler_chain_add(sampler.get(), llama_sampler_init_top_p(0.9F, 1));
    }
    llama_sampler_chain_add(sampler.get(), llama_sampler_init_greedy());

    BaselineTimes times;
    llama_batch batch = llama_batch_get_one(tokens.data(), static_cast<std::int32_t>(tokens.size()));
    llama_token token = 0;
    char piece[256];
    for (std::uint32_t i = 0; i < new_tokens; ++i) {
        if (llama_decode(ctx.get(), batch) != 0) break;
        token = llama_sampler_sample(sampler.get(), ctx.get(), -1);
        if (llama_vocab_is_eog(vocab, token)) break;
        times.tokens.push_back(token);
        llama_token_to_piece(vocab, token, piece, sizeof piece, 0, true);
        if (i == 0) times.first_token = seconds_since(start);
        batch = llama_batch_get_one(&token, 1);
    }
    times.total = seconds_since(start);
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    // A new model file is first loaded in a child: this program in the application's validation mode.
    if (orlavinth::engines::is_validation_run(argc, argv)) return orlavinth::engines::run_validation(argc, argv);
    if (argc < 2) {
        std::fputs("usage: bench_llm_generation MODELS_FOLDER [RUNS]\n", stderr);
        return 2;
    }
    const fs::path models = argv[1];
    const int runs = argc > 2 ? std::stoi(argv[2]) : 3;
    const fs::path model_path = models / "llm" / "Qwen3-0.6B-Q8_0.gguf";
    fs::create_directories(model_path.parent_path());

    // The library's log goes to ours (discarded here) before anything loads.
    (void)orlavinth::engines::llama::acquire_backend({});
    orlavinth::test::TinyGgufOptions options;
    options.shape = {1024, 16,   8,
                     28,   3072, 151'936 - static_cast<std::uint32_t>(orlavinth::test::tiny_gguf_vocab().size())};
    options.matrices = orlavinth::test::GgufMatrices::q8_0;
    options.never_ends = true;
    options.context_length = 40'960;
    const Clock::time_point written = Clock::now();
    const std::uintmax_t model_bytes = orlavinth::test::write_tiny_gguf(model_path, options);
    std::printf("model: %.0f MB written in %.1f s\n", static_cast<double>(model_bytes) / 1e6, seconds_since(written));
    // Once per new file, before any round is timed.
    const Clock::time_point tried = Clock::now();
    if (const auto valid = orlavinth::engines::validate_language_model(model_path); !valid) {
        std::fprintf(stderr, "trial load: %s\n", valid.error().message().c_str());
        return 1;
    }
    std::printf("trial load in a child: %.1f s\n", seconds_since(tried));
    std::fflush(stdout);

    std::string transcript;
    for (int i = 0; i < 40; ++i) transcript += " today we agreed to ship it";
    const std::string instruction = "Summarise the meeting notes";
    const std::string one_shot_prompt = "<|im_start|>user\n" + transcript + "<|im_end|>\n<|im_start|>assistant\n";
    const std::string summary_prompt =
        orlavinth::llm::summary_prompt(orlavinth::llm::ChatFamily::qwen, instruction, transcript);

    TimingEvents events;
    orlavinth::platform::StateRegistry states;
    NoLoop loop;
    const orlavinth::platform::AppHandle app(events, states, loop);

    // The first load maps the file into the page cache for both sides.
    (void)baseline(model_path, one_shot_prompt, 4096, 1);

    std::vector<double> ours_gen;
    std::vector<double> base_gen;
    std::vector<double> chain_gen;
    int same_tokens_rounds = 0;
    std::vector<double> ours_first;
    std::vector<double> base_first;
    long summary_peak_kib = 0;
    long summary_after_kib = 0;
    for (int round = 0; round < runs; ++round) {
        orlavinth::bench::take_turns(
            round,
            {
                [&] {
                    const Clock::time_point start = Clock::now();
                    const auto text = orlavinth::llm::run_llm_inference({model_path.string(), one_shot_prompt, 0, {}});
                    if (!text) std::fprintf(stderr, "run_llm_inference: %s\n", text.error().message().c_str());
                    ours_gen.push_back(seconds_since(start) / k_new_tokens);
                },
                [&] {
                    // Greedy alone, then the earlier chain, one after the other, so both sequences are compared.
                    const BaselineTimes greedy = baseline(model_path, one_shot_prompt, 4096, k_new_tokens);
                    const BaselineTimes chain =
                        baseline(model_path, one_shot_prompt, 4096, k_new_tokens, Sampler::tempered_chain);
                    base_gen.push_back(greedy.total / k_new_tokens);
                    chain_gen.push_back(chain.total / k_new_tokens);
                    if (greedy.tokens == chain.tokens && greedy.tokens.size() == k_new_tokens) ++same_tokens_rounds;
                },
                [&] {
                    events.reset();
                    const long before = rss_kib();
                    const Clock::time_point start = Clock::now();
                    const auto job = orlavinth::llm::start_summary(
                        app, {transcript, instruction, "qwen3-0.6b-q8", std::string("bench")});
                    if (!job) std::fprintf(stderr, "summarize: %s\n", job.error().message().c_str());
                    ours_first.push_back(events.wait(start));
                    summary_peak_kib = std::max(summary_peak_kib, events.rss_at_first() - before);
                    // The job has ended: its model and context are gone again.
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    summary_after_kib = std::max(summary_after_kib, rss_kib() - before);
                },
                [&] { base_first.push_back(baseline(model_path, summary_prompt, 8192, 1).first_token); },
            });
        std::printf(
            "round %d: per token %.2f ms / %.2f ms (earlier sampler chain %.2f ms), first token %.3f s / %.3f s\n",
            round + 1, ours_gen.back() * 1e3, base_gen.back() * 1e3, chain_gen.back() * 1e3, ours_first.back(),
            base_first.back());
        std::fflush(stdout);
    }
    // Context memory of the summary: keys and values in 16 bits for 8,192 positions.
    const double kv_mb = 2.0 * 8192 * 28 * (1024 / 16 * 8) * 2 / 1e6;
    std::printf(
        "summary memory while it generates: +%.0f MB resident (model file %.0f MB + context cache %.0f MB + "
        "compute buffers); after it ended: %+.0f MB\n",
        static_cast<double>(summary_peak_kib) * 1.024e-3, static_cast<double>(model_bytes) / 1e6, kv_mb,
        static_cast<double>(summary_after_kib) * 1.024e-3);
    std::vector<double> ours_gen_ms;
    std::vector<double> base_gen_ms;
    std::vector<double> chain_gen_ms;
    for (double s : ours_gen) ours_gen_ms.push_back(s * 1e3);
    for (double s : base_gen) base_gen_ms.push_back(s * 1e3);
    for (double s : chain_gen) chain_gen_ms.push_back(s * 1e3);
    std::printf("greedy alone and the earlier chain chose the same %u tokens in %d of %d rounds\n", k_new_tokens,
                same_tokens_rounds, runs);
    // Greedy alone against temperature 0.7 and top-p 0.9 in front of it, both in llama.cpp's loop.
    orlavinth::bench::print_paired("llm_greedy_against_earlier_chain", base_gen_ms, chain_gen_ms, "ms",
                                   orlavinth::bench::Baseline::like_for_like, "1.0");
    orlavinth::bench::print_paired("llm_generation_per_token", ours_gen_ms, base_gen_ms, "ms",
                                   orlavinth::bench::Baseline::like_for_like, "1.05");
    orlavinth::bench::print_paired("llm_summary_first_token", ours_first, base_first, "s",
                                   orlavinth::bench::Baseline::like_for_like, "1.1");
    return 0;
}
