/*
 * Runs Qwen3-ASR over an audio file and checks whether a model variant is ready for use.
 * Transcription fills in the options, then gives the shared engine runner its steps as callbacks:
 * find the model folder, log the start, recognise, log the time taken. Both commands resolve the
 * variant through the same function, so the check looks at the folder a transcription would use.
 */
#include "cmd/qwen3_cmd.hpp"

#include <filesystem>

#include <fmt/core.h>

#include "app_env/paths.hpp"
#include "base/logging.hpp"
#include "engines/engine_job.hpp"
#include "engines/qwen3_asr.hpp"

namespace orlavinth::cmd::qwen3_cmd {
namespace {

namespace fs = std::filesystem;

constexpr const char* k_target = "orlavinth::cmd::qwen3_cmd";
constexpr const char* k_default_variant = "0.6b-int8";

Result<std::string> transcribe_with_qwen3(const Call&, std::string audio_path,
                                          const std::optional<Qwen3TranscribeOptions>& options) {
    // The default variant applies only when the whole options record is missing: no options gives
    // "0.6b-int8" with the other fields empty. A record that is present is taken as it is, without
    // filling its gaps.
    Qwen3TranscribeOptions defaults;
    defaults.model_variant = k_default_variant;
    const Qwen3TranscribeOptions given = options.value_or(std::move(defaults));
    // Filled by position; the variant is left out because it only serves to find the model folder.
    engines::Qwen3Options run_options{given.max_new_tokens, given.temperature, given.top_p, given.seed, given.hotwords};
    return engines::run_engine_use_case(
        [&](const fs::path& models_folder) {
            return engines::resolve_qwen3_model_dir(models_folder, given.model_variant);
        },
        [&](const fs::path& model_dir) {
            logging::info(k_target, fmt::format("Qwen3-ASR transcription starting: variant={}, model_dir={}",
                                                given.model_variant, model_dir.string()));
        },
        [audio = fs::path(std::move(audio_path)), run_options = std::move(run_options)](const fs::path& dir) {
            // This step owns its audio path and options through the captures, so it does not refer
            // to the locals of the enclosing function.
            return engines::run_qwen3_asr(dir, audio, run_options);
        },
        "Qwen3-ASR transcription task failed",
        [](const std::string&, double seconds) {
            logging::info(k_target, fmt::format("Qwen3-ASR total time: {:.2f}s", seconds));
        });
}

Result<bool> validate_qwen3_model(const Call&, const std::string& model_variant) {
    fs::path models_folder = ORL_TRY(app_env::models_folder_path());
    Result<fs::path> model_dir = engines::resolve_qwen3_model_dir(models_folder, model_variant);
    // A variant that cannot be resolved answers false, whereas an unknown models folder is an
    // error. The left side also guards the dereference on the right.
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
