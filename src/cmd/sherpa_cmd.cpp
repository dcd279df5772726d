#include "cmd/sherpa_cmd.hpp"

#include <string>

namespace orlavinth::cmd::sherpa_cmd {

std::vector<CommandEntry> commands() {
    using Text = std::string;
    const auto audio_path = required<Text>("audioPath");
    const auto device = optional<Text>("device");  // read and not used
    return {
        command("transcribe_with_sensevoice", Kind::async)
            .args(audio_path, optional<Text>("modelVariant"), device)
            .run(not_available),
        command("transcribe_with_parakeet", Kind::async)
            .args(audio_path, required<Text>("modelVariant"), device)
            .run(not_available),
        command("transcribe_with_canary", Kind::async)
            .args(audio_path, optional<Text>("srcLang"), optional<Text>("tgtLang"), device)
            .run(not_available),
        command("transcribe_with_x_asr", Kind::async)
            .args(audio_path, optional<Text>("modelVariant"), device)
            .run(not_available),
        command("transcribe_with_moonshine", Kind::async)
            .args(audio_path, required<Text>("modelVariant"), device)
            .run(not_available),
        command("transcribe_with_wenet_ctc", Kind::async).args(audio_path, device).run(not_available),
        command("transcribe_with_dolphin", Kind::async).args(audio_path, device).run(not_available),
        command("transcribe_with_fire_red_asr", Kind::async)
            .args(audio_path, optional<Text>("modelVariant"), device)
            .run(not_available),
        command("transcribe_with_omnilingual", Kind::async)
            .args(audio_path, optional<Text>("modelVariant"), device)
            .run(not_available),
    };
}

}  // namespace orlavinth::cmd::sherpa_cmd
