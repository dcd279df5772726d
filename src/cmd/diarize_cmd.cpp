/*
 * Runs speaker diarization on an audio file and checks beforehand whether its models can be found.
 * A run resolves the two model names under the models folder, bundles the paths with the settings,
 * passes the bundle to the engine and converts the resulting spans to JSON. Start and outcome are
 * logged, with hints when the result looks implausible.
 */
#include "cmd/diarize_cmd.hpp"

#include <filesystem>
#include <set>

#include <fmt/core.h>

#include "app_env/paths.hpp"
#include "base/logging.hpp"
#include "cmd/f32_json.hpp"
#include "engines/diarization.hpp"
#include "engines/engine_job.hpp"

namespace orlavinth::cmd::diarize_cmd {
namespace {

namespace fs = std::filesystem;

constexpr const char* k_target = "orlavinth::cmd::diarize_cmd";

// Fields the caller left out keep the defaults of DiarizationSettings: options with just a
// threshold of 0.4 change that one value. The defaults thus stay defined in one place, the
// engine's type.
engines::DiarizationSettings settings_of(const DiarizeOptions& o) {
    engines::DiarizationSettings s;
    s.num_speakers = o.num_speakers.value_or(s.num_speakers);
    s.threshold = o.threshold.value_or(s.threshold);
    s.num_threads = o.num_threads.value_or(s.num_threads);
    s.min_duration_on = o.min_duration_on.value_or(s.min_duration_on);
    s.min_duration_off = o.min_duration_off.value_or(s.min_duration_off);
    return s;
}

Json spans_json(const std::vector<engines::DiarizationSpan>& spans) {
    Json out = Json::array();
    for (const engines::DiarizationSpan& s : spans) {
        // The times go through f32_json, whereas the speaker number is written directly.
        out.push_back({{"start", f32_json(s.start)}, {"end", f32_json(s.end)}, {"speaker", s.speaker}});
    }
    return out;
}

void log_outcome(const std::vector<engines::DiarizationSpan>& spans, double seconds) {
    // A set counts each speaker once: spans of speakers 0, 1, 0 are logged as 3 segments and 2
    // distinct speakers.
    std::set<int32_t> speakers;
    for (const engines::DiarizationSpan& s : spans) speakers.insert(s.speaker);
    logging::info(k_target, fmt::format("Diarization complete: {} segments, {} distinct speakers, in {:.2f}s",
                                        spans.size(), speakers.size(), seconds));
    // Both hints are warnings only and leave the result as it is. No spans also means no speakers,
    // so the one-speaker hint applies just to runs that found something.
    if (spans.empty()) {
        logging::warn(k_target,
                      "Diarization returned 0 segments — audio may be silence, too short, or the embedding model may "
                      "not match the language. Try lowering `threshold` (default 0.5) or switch embedding model "
                      "(English: wespeaker / titanet, Chinese+English: campplus).");
    } else if (speakers.size() == 1) {
        logging::warn(k_target,
                      "Diarization found only 1 speaker. If you expected multiple: lower `threshold` (e.g. 0.3-0.4), "
                      "or pass `num_speakers` explicitly, or try the Reverb v2 segmentation model which is more "
                      "aggressive at splitting.");
    }
}

Result<Json> diarize_audio(const Call&, std::string audio_path, const std::optional<DiarizeOptions>& options) {
    // These model names apply only when the options are missing as a whole. Options that are
    // present are taken as they stand, and their model names are not filled in from here.
    DiarizeOptions defaults;
    defaults.segmentation_model = "pyannote-3-0";
    defaults.embedding_model = "wespeaker-resnet34";
    const DiarizeOptions given = options.value_or(std::move(defaults));
    // The callables hand on one DiarizationModels value: the first builds it or stops with an
    // error, the next logs the start, the third runs the engine. They refer to the local options,
    // which outlive this call because its result is awaited here.
    std::vector<engines::DiarizationSpan> spans = ORL_TRY(engines::run_engine_use_case(
        [&](const fs::path& models_folder) -> Result<engines::DiarizationModels> {
            // Segmentation is resolved first, so when neither model can be found the error names
            // that one.
            fs::path segmentation =
                ORL_TRY(engines::resolve_segmentation_model(models_folder, given.segmentation_model));
            fs::path embedding = ORL_TRY(engines::resolve_embedding_model(models_folder, given.embedding_model));
            return engines::DiarizationModels{segmentation, embedding, settings_of(given)};
        },
        [&](const engines::DiarizationModels&) {
            logging::info(k_target, fmt::format("Diarization starting: seg={}, emb={}", given.segmentation_model,
                                                given.embedding_model));
        },
        [audio = fs::path(std::move(audio_path))](const engines::DiarizationModels& models) {
            // The audio path was moved into this callable, so audio_path is spent from here on.
            return engines::run_diarization(models, audio);
        },
        "Diarization task failed", log_outcome));
    return spans_json(spans);
}

Result<bool> validate_diarize_models(const Call&, const std::string& segmentation_model,
                                     const std::string& embedding_model) {
    // A models folder that cannot be determined is an error, whereas a model that does not resolve
    // is the answer false.
    fs::path models_folder = ORL_TRY(app_env::models_folder_path());
    // The errors of the two lookups are dropped, so the caller learns that the pair is unusable
    // but not which model is to blame. The second lookup is skipped once the first fails.
    return engines::resolve_segmentation_model(models_folder, segmentation_model).ok() &&
           engines::resolve_embedding_model(models_folder, embedding_model).ok();
}

}  // namespace

std::vector<CommandEntry> commands() {
    return {
        command("diarize_audio", Kind::async)
            .args(required<std::string>("audioPath"), optional<DiarizeOptions>("options"))
            .run(diarize_audio),
        command("validate_diarize_models", Kind::async)
            .args(required<std::string>("segmentationModel"), required<std::string>("embeddingModel"))
            .run(validate_diarize_models),
    };
}

}  // namespace orlavinth::cmd::diarize_cmd
