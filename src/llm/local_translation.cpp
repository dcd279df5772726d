/*
 * Translates a batch of texts with a local model that stays loaded between calls. translate_local
 * resolves the model file, queues one job for the whole batch and blocks until it is done; the job
 * passes each non-blank text to translate_segment, which loads the model when needed. The cached
 * model is shared with the release callback set up by register_translator_cache, and its lock
 * guards both uses.
 */
#include "llm/local_translation.hpp"

#include <atomic>
#include <filesystem>
#include <optional>

#include "base/guarded.hpp"
#include "base/logging.hpp"
#include "base/text_trim.hpp"
#include "engines/llama_engine.hpp"
#include "engines/model_caches.hpp"
#include "engines/validation_stamps.hpp"
#include "llm/catalogue.hpp"
#include "llm/job_queue.hpp"
#include "llm/log_targets.hpp"
#include "llm/prompts.hpp"

namespace orlavinth::llm {
namespace {

namespace llama = engines::llama;

constexpr llama::StepTexts k_translation_texts{
    .init = "llama init: {}",
    .load = "load translator: {1}",
    .context = "translator ctx: {}",
    .tokenize = "tokenize: {}",
    .batch = "batch: {}",
    .prompt_decode = "decode prompt: {}",
    .token_text = "decode: {}",
    .decode = "decode: {}",
};

constexpr llama::GenerationSettings k_translation_settings{
    .context_tokens = 2048,
    .min_batch = 256,
    .max_new_tokens = 512,
    .empty_prompt = llama::EmptyPrompt::empty_result,
};

constexpr std::int32_t k_translation_gpu_layers = 99;

// The model with the size and modification time its file had when it was loaded: a file replaced at the same
// path is loaded again.
struct LoadedTranslator {
    llama::Model model;
    std::string identity;
};

Guarded<std::optional<LoadedTranslator>>& translator_cache() {
    static Guarded<std::optional<LoadedTranslator>> cache;
    return cache;
}

std::atomic<int> g_loads{0};

Result<std::string> translate_segment(const std::filesystem::path& path, const std::string& target,
                                      const std::string& segment) {
    ORL_TRY(llama::acquire_backend(k_translation_texts));
    // Held through loading and generation, so the release callback cannot free the model while it
    // is in use; it waits for the segment to end.
    auto cache = translator_cache().lock();
    if (cache.poisoned()) return Error("translator lock poisoned");
    // Taken before the load: a file replaced while it loads is loaded again next time.
    const std::string identity = engines::files_stamp({path}).value_or("");
    // An empty identity never counts as a match, so the model is then loaded for each segment.
    if (!cache->has_value() || (*cache)->model.path() != path || identity.empty() || (*cache)->identity != identity) {
        // A failed load keeps the model that was there.
        llama::Model model = ORL_TRY(llama::Model::load(path, k_translation_gpu_layers, k_translation_texts));
        // Reached only after a successful load, so failed attempts are not counted.
        ++g_loads;
        logging::info(k_llm_target, "translation model loaded", {{"path", path.string()}});
        *cache = LoadedTranslator{std::move(model), identity};
    }
    const std::string text = ORL_TRY(llama::generate((*cache)->model, translation_prompt(target, segment),
                                                     k_translation_settings, k_translation_texts));
    return std::string(trim_white_space(strip_think(text)));
}

}  // namespace

Result<std::vector<std::string>> translate_local(const std::vector<std::string>& texts, const std::string& target,
                                                 const std::string& model_id) {
    // Resolved before queueing, so an unknown or missing model fails at once instead of waiting
    // behind other jobs.
    const std::filesystem::path path = ORL_TRY(resolve_summary_model_path(model_id));
    // Capturing by reference relies on job.get() below keeping this frame alive. Do not call this
    // from a queued job: jobs run one at a time, so it would wait for one that cannot start.
    auto job = queue_job([&]() -> Result<std::vector<std::string>> {
        std::vector<std::string> out;
        out.reserve(texts.size());
        for (const std::string& text : texts) {
            if (trim_white_space(text).empty()) {
                // Keeps results at the index of their input: "Hi", " ", "Bye" give three entries,
                // the middle one empty.
                out.emplace_back();
                continue;
            }
            // The first failure ends the job, and translations already made are not returned.
            out.push_back(ORL_TRY(translate_segment(path, target, text)));
        }
        return out;
    });
    try {
        return job.get();
    } catch (...) {
        // Also reached when the queue drops the job at exit, as the broken promise makes get()
        // throw.
        return Error(job_failure_text(std::current_exception()));
    }
}

void register_translator_cache() {
    engines::register_cache(engines::Cache::local_translation, [] {
        auto cache = translator_cache().lock();
        if (cache.poisoned()) return;
        if (cache->has_value()) logging::info(k_llm_target, "translation model released");
        cache->reset();
    });
}

int translator_loads() {
    return g_loads.load();
}

}  // namespace orlavinth::llm
