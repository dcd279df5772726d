#include "cmd/sherpa_cmd.hpp"

#include <filesystem>
#include <optional>
#include <string>

#include "engines/engine_job.hpp"
#include "engines/file_models.hpp"
#include "engines/file_transcription.hpp"

namespace orlavinth::cmd::sherpa_cmd {
namespace {

using engines::Family;
using engines::FileModelRequest;
using Text = std::string;
using MaybeText = std::optional<std::string>;

Result<std::string> transcribe_file(Family family, std::string audio_path, FileModelRequest request) {
    const engines::FileFamilyTexts texts = engines::file_family_texts(family);
    return engines::run_engine_use_case(
        [&](const std::filesystem::path& models_folder) {
            return engines::resolve_file_model(family, models_folder, request);
        },
        engines::no_line,
        [audio = std::filesystem::path(std::move(audio_path)), creation_failure = texts.creation_failure](
            const engines::OfflineModel& model) { return engines::recognize_file(audio, model, creation_failure); },
        texts.job_failure, engines::no_line);
}

// Families that read `modelVariant` (required or optional alike); `device` is read and not used.
auto with_variant(Family family) {
    return [family](const Call&, Text audio_path, MaybeText model_variant, const MaybeText&) {
        return transcribe_file(family, std::move(audio_path), {std::move(model_variant), {}, {}});
    };
}
auto with_required_variant(Family family) {
    return [family](const Call&, Text audio_path, Text model_variant, const MaybeText&) {
        return transcribe_file(family, std::move(audio_path), {std::move(model_variant), {}, {}});
    };
}
auto without_variant(Family family) {
    return [family](const Call&, Text audio_path, const MaybeText&) {
        return transcribe_file(family, std::move(audio_path), {{}, {}, {}});
    };
}

Result<std::string> transcribe_with_canary(const Call&, Text audio_path, MaybeText src_lang, MaybeText tgt_lang,
                                           const MaybeText&) {
    return transcribe_file(Family::canary, std::move(audio_path), {{}, std::move(src_lang), std::move(tgt_lang)});
}

}  // namespace

std::vector<CommandEntry> commands() {
    const auto audio_path = required<Text>("audioPath");
    const auto device = optional<Text>("device");  // read and not used: every recogniser runs on the CPU
    return {
        command("transcribe_with_sensevoice", Kind::async)
            .args(audio_path, optional<Text>("modelVariant"), device)
            .run(with_variant(Family::sense_voice)),
        command("transcribe_with_parakeet", Kind::async)
            .args(audio_path, required<Text>("modelVariant"), device)
            .run(with_required_variant(Family::parakeet)),
        command("transcribe_with_canary", Kind::async)
            .args(audio_path, optional<Text>("srcLang"), optional<Text>("tgtLang"), device)
            .run(transcribe_with_canary),
        command("transcribe_with_x_asr", Kind::async)
            .args(audio_path, optional<Text>("modelVariant"), device)
            .run(with_variant(Family::x_asr)),
        command("transcribe_with_moonshine", Kind::async)
            .args(audio_path, required<Text>("modelVariant"), device)
            .run(with_required_variant(Family::moonshine)),
        command("transcribe_with_wenet_ctc", Kind::async)
            .args(audio_path, device)
            .run(without_variant(Family::wenet_ctc)),
        command("transcribe_with_dolphin", Kind::async).args(audio_path, device).run(without_variant(Family::dolphin)),
        command("transcribe_with_fire_red_asr", Kind::async)
            .args(audio_path, optional<Text>("modelVariant"), device)
            .run(with_variant(Family::fire_red_asr)),
        command("transcribe_with_omnilingual", Kind::async)
            .args(audio_path, optional<Text>("modelVariant"), device)
            .run(with_variant(Family::omnilingual)),
    };
}

}  // namespace orlavinth::cmd::sherpa_cmd
