/*
 * Keeps the last built recogniser of each kind, so that a new session with the same engine,
 * variant and device starts without loading the model again. A preparation registers the caches
 * for release, looks its key up, and on a miss builds through the Environment and stores the
 * result. Callers share ownership with the slot, which holds one entry and drops the former one at
 * a store.
 */
#include "live/recognizer_caches.hpp"

#include <fmt/core.h>

#include "app_env/paths.hpp"
#include "engines/model_caches.hpp"

namespace orlavinth::live {

RecognizerSlot<engines::LiveOfflineRecognizer>& live_recognizer_cache() {
    static RecognizerSlot<engines::LiveOfflineRecognizer> slot;
    return slot;
}

RecognizerSlot<engines::StreamingRecognizer>& streaming_recognizer_cache() {
    static RecognizerSlot<engines::StreamingRecognizer> slot;
    return slot;
}

void register_live_caches() {
    // The initialiser of a local static runs once even when several threads arrive together, so
    // each cache is registered a single time.
    static const bool registered = [] {
        engines::register_cache(engines::Cache::live_recognizer, [] { live_recognizer_cache().clear(); });
        engines::register_cache(engines::Cache::streaming_recognizer, [] { streaming_recognizer_cache().clear(); });
        return true;
    }();
    (void)registered;
}

std::string cache_key(std::string_view engine, const std::optional<std::string>& variant,
                      const std::optional<std::string>& device) {
    // Engine "zipformer" without a variant on device "cpu" gives "zipformer||cpu". The bars stay
    // when a part is empty, so a device cannot be read as a variant.
    return fmt::format("{}|{}|{}", engine, variant.value_or(""), device.value_or(""));
}

Result<std::shared_ptr<engines::LiveOfflineRecognizer>> prepare_offline_recognizer(
    const Environment& env, const std::filesystem::path& models_folder, const std::string& engine,
    const std::optional<std::string>& variant, const std::optional<std::string>& device) {
    register_live_caches();
    std::string key = cache_key(engine, variant, device);
    if (auto cached = live_recognizer_cache().find(key)) return cached;
    // A failed build returns here and leaves the slot as it was. The former recogniser stays in
    // the slot during the build, so two models may be in memory for that time.
    std::shared_ptr<engines::LiveOfflineRecognizer> built = ORL_TRY(env.build_offline(models_folder, engine, variant));
    live_recognizer_cache().store(std::move(key), built);
    return built;
}

Result<StreamingModelChoice> streaming_model_choice(std::string_view engine,
                                                    const std::optional<std::string>& variant) {
    const std::string_view v = variant ? std::string_view(*variant) : std::string_view("en");
    if (engine == "nemotron") {
        return StreamingModelChoice{"sherpa-onnx-nemotron-3.5-asr-streaming-0.6b-320ms-int8-2026-06-11",
                                    "streaming Nemotron"};
    }
    if (engine == "zipformer") {
        if (v == "zh-en") {
            return StreamingModelChoice{"sherpa-onnx-streaming-zipformer-bilingual-zh-en-2023-02-20",
                                        "streaming zipformer"};
        }
        if (v == "x-zh-en") {
            return StreamingModelChoice{"sherpa-onnx-x-asr-160ms-streaming-zipformer-transducer-zh-en-int8-2026-06-05",
                                        "streaming zipformer"};
        }
        // Any other variant ends here too, not just "en".
        return StreamingModelChoice{"sherpa-onnx-streaming-zipformer-en-2023-06-26", "streaming zipformer"};
    }
    return Error(fmt::format("Unsupported streaming engine: '{}'", engine));
}

Result<std::shared_ptr<engines::StreamingRecognizer>> prepare_streaming_recognizer(
    const Environment& env, const std::filesystem::path& models_folder, const std::string& engine,
    const std::optional<std::string>& variant, const std::optional<std::string>& device) {
    register_live_caches();
    std::string key = "stream:" + cache_key(engine, variant, device);
    if (auto cached = streaming_recognizer_cache().find(key)) return cached;
    // Checked on a miss, before anything is stored, so an unsupported engine leaves the slot
    // unchanged.
    const StreamingModelChoice choice = ORL_TRY(streaming_model_choice(engine, variant));
    const std::filesystem::path folder = app_env::find_in_folder_or_subfolders(models_folder, choice.folder);
    std::shared_ptr<engines::StreamingRecognizer> built =
        ORL_TRY(env.build_streaming(folder, std::string(choice.label)));
    streaming_recognizer_cache().store(std::move(key), built);
    return built;
}

}  // namespace orlavinth::live
