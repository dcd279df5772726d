#include "cmd/qwen3_cmd.hpp"

#include <chrono>
#include <filesystem>

#include <fmt/core.h>

#include "engines/blocking_job.hpp"
#include "engines/engine_guard.hpp"
#include "engines/qwen3_asr.hpp"
#include "base/logging.hpp"
#include "shell/paths.hpp"

namespace orlavinth::cmd::qwen3_cmd {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* k_target = "orlavinth::cmd::qwen3_cmd";
constexpr const char* k_default_variant = "0.6b-int8";

engines::Qwen3Options engine_options(const Qwen3TranscribeOptions& o) {
    engines::Qwen3Options options;
    options.max_new_tokens = o.max_new_tokens.value_or(options.max_new_tokens);
    options.temperature = o.temperature.value_or(options.temperature);
    options.top_p = o.top_p.value_or(options.top_p);
    options.seed = o.seed.value_or(options.seed);
    options.hotwords = o.hotwords;
    return options;
}

Result<std::string> transcribe_with_qwen3(const Call&, std::string audio_path,
                                          std::optional<Qwen3TranscribeOptions> options) {
    if (Result<void> library = engines::require_engine_library(); !library) return library.error();
    Qwen3TranscribeOptions defaults;
    defaults.model_variant = k_default_variant;
    const Qwen3TranscribeOptions given = options.value_or(std::move(defaults));
    Result<fs::path> models_folder = paths::models_folder_path();
    if (!models_folder) return std::move(models_folder).error();
    Result<fs::path> model_dir = engines::resolve_qwen3_model_dir(*models_folder, given.model_variant);
    if (!model_dir) return std::move(model_dir).error();

    const Clock::time_point start = Clock::now();
    logging::info(k_target, fmt::format("Qwen3-ASR transcription starting: variant={}, model_dir={}",
                                        given.model_variant, model_dir->string()));
    Result<std::string> text = engines::run_engine_job(
        [dir = *model_dir, audio = fs::path(std::move(audio_path)), run_options = engine_options(given)] {
            return engines::run_qwen3_asr(dir, audio, run_options);
        },
        "Qwen3-ASR transcription task failed");
    if (!text) return text;
    logging::info(k_target, fmt::format("Qwen3-ASR total time: {:.2f}s",
                                        std::chrono::duration<double>(Clock::now() - start).count()));
    return text;
}

Result<bool> validate_qwen3_model(const Call&, const std::string& model_variant) {
    Result<fs::path> models_folder = paths::models_folder_path();
    if (!models_folder) return std::move(models_folder).error();
    Result<fs::path> model_dir = engines::resolve_qwen3_model_dir(*models_folder, model_variant);
    return model_dir && engines::qwen3_model_is_complete(*model_dir);
}

}  // namespace

std::vector<CommandEntry> commands() {
    return {
        command("transcribe_with_qwen3", Kind::async)
            .args(required<std::string>("audioPath"), optional<Qwen3TranscribeOptions>("options"))
            .run(transcribe_with_qwen3),
        command("validate_qwen3_model", Kind::async)
            .args(required<std::string>("modelVariant"))
            .run(validate_qwen3_model),
    };
}

}  // namespace orlavinth::cmd::qwen3_cmd
