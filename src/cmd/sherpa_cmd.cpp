/*
 * Offers file transcription with several recogniser families through one common path. Each
 * command's handler reduces its own argument list to a family, an audio path, a model request and
 * an optional job id, and transcribe_file does the rest: it sets up the followed job, resolves the
 * model and runs the recogniser. Small factories build the handlers, because families differ
 * mainly in whether they take a model variant. Adding a family of an existing shape therefore
 * needs only a table entry here, besides its support in the engines.
 */
#include "cmd/sherpa_cmd.hpp"

#include <filesystem>
#include <optional>
#include <string>

#include "engines/engine_job.hpp"
#include "engines/file_jobs.hpp"
#include "engines/file_models.hpp"
#include "engines/file_transcription.hpp"

namespace orlavinth::cmd::sherpa_cmd {
namespace {

using engines::Family;
using engines::FileModelRequest;
using Text = std::string;
using MaybeText = std::optional<std::string>;

// `job_id`, when given, names the job for its progress events and for `cancel_transcription`.
Result<std::string> transcribe_file(const Call& call, Family family, std::string audio_path, FileModelRequest request,
                                    MaybeText job_id) {
    // Holds the family's own wording for two failures: creating the recogniser and the job as a
    // whole.
    const engines::FileFamilyTexts texts = engines::file_family_texts(family);
    // A local on purpose: it lives until the runner below has returned, so the job can be followed
    // for as long as the recognition lasts.
    const engines::FollowedFileJob job(call.app, std::move(job_id));
    // Resolving comes first, and its model is what the recognition step receives. The two no_line
    // arguments fill the places where other engines log a start and a finish line.
    return engines::run_engine_use_case(
        [&](const std::filesystem::path& models_folder) {
            // Borrows the family and request by reference, unlike the recognition step below,
            // which owns its audio path, failure text and control.
            return engines::resolve_file_model(family, models_folder, request);
        },
        engines::no_line,
        [audio = std::filesystem::path(std::move(audio_path)), creation_failure = texts.creation_failure,
         control = job.control()](const engines::OfflineModel& model) {
            return engines::recognize_file(audio, model, creation_failure, control);
        },
        texts.job_failure, engines::no_line);
}

// Families that read `modelVariant` (required or optional alike); `device` is read and not used.
auto with_variant(Family family) {
    // Captures the family by value, since the handler outlives this factory call. The unnamed
    // parameter is the device: it must stay to keep the later job id in its place. The variant
    // goes into the first of the request's three fields, and the language fields stay empty.
    return [family](const Call& call, Text audio_path, MaybeText model_variant, const MaybeText&, MaybeText job_id) {
        return transcribe_file(call, family, std::move(audio_path), {std::move(model_variant), {}, {}},
                               std::move(job_id));
    };
}
// Differs from with_variant only in taking a plain string, matching the required key in the table.
// The string becomes a present optional in the request, so transcribe_file treats both kinds
// alike.
auto with_required_variant(Family family) {
    return [family](const Call& call, Text audio_path, Text model_variant, const MaybeText&, MaybeText job_id) {
        return transcribe_file(call, family, std::move(audio_path), {std::move(model_variant), {}, {}},
                               std::move(job_id));
    };
}
// For families whose command has no variant key: all three request fields stay empty, and the
// model is resolved from the family and the models folder.
auto without_variant(Family family) {
    return [family](const Call& call, Text audio_path, const MaybeText&, MaybeText job_id) {
        return transcribe_file(call, family, std::move(audio_path), {{}, {}, {}}, std::move(job_id));
    };
}

// Needs its own handler because it fills the other two request fields, source language then target
// language, and leaves the variant empty. Both are optional strings, so exchanging them would
// compile and reverse the direction.
Result<std::string> transcribe_with_canary(const Call& call, Text audio_path, MaybeText src_lang, MaybeText tgt_lang,
                                           const MaybeText&, MaybeText job_id) {
    return transcribe_file(call, Family::canary, std::move(audio_path), {{}, std::move(src_lang), std::move(tgt_lang)},
                           std::move(job_id));
}

}  // namespace

std::vector<CommandEntry> commands() {
    // These three descriptors are shared by the entries below, which keeps the key names the same
    // for all families: the audio path comes first, the device and job id last.
    const auto audio_path = required<Text>("audioPath");
    const auto device = optional<Text>("device");  // read and not used: every recogniser runs on the CPU
    const auto job_id = optional<Text>("jobId");
    // The factory chosen in run() has to fit the keys in args(): a required variant goes with
    // with_required_variant, an optional one with with_variant, and none with without_variant.
    return {
        command("transcribe_with_sensevoice", Kind::async)
            .args(audio_path, optional<Text>("modelVariant"), device, job_id)
            .run(with_variant(Family::sense_voice)),
        command("transcribe_with_parakeet", Kind::async)
            .args(audio_path, required<Text>("modelVariant"), device, job_id)
            .run(with_required_variant(Family::parakeet)),
        command("transcribe_with_canary", Kind::async)
            .args(audio_path, optional<Text>("srcLang"), optional<Text>("tgtLang"), device, job_id)
            .run(transcribe_with_canary),
        command("transcribe_with_x_asr", Kind::async)
            .args(audio_path, optional<Text>("modelVariant"), device, job_id)
            .run(with_variant(Family::x_asr)),
        command("transcribe_with_moonshine", Kind::async)
            .args(audio_path, required<Text>("modelVariant"), device, job_id)
            .run(with_required_variant(Family::moonshine)),
        command("transcribe_with_wenet_ctc", Kind::async)
            .args(audio_path, device, job_id)
            .run(without_variant(Family::wenet_ctc)),
        command("transcribe_with_dolphin", Kind::async)
            .args(audio_path, device, job_id)
            .run(without_variant(Family::dolphin)),
        command("transcribe_with_fire_red_asr", Kind::async)
            .args(audio_path, optional<Text>("modelVariant"), device, job_id)
            .run(with_variant(Family::fire_red_asr)),
        command("transcribe_with_omnilingual", Kind::async)
            .args(audio_path, optional<Text>("modelVariant"), device, job_id)
            .run(with_variant(Family::omnilingual)),
    };
}

}  // namespace orlavinth::cmd::sherpa_cmd
