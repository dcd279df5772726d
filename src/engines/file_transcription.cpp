#include "engines/file_transcription.hpp"

#include <fmt/core.h>

#include "audio/ffmpeg.hpp"
#include "engines/offline_creation.hpp"
#include "engines/recognition.hpp"
#include "engines/text_cleanup.hpp"

namespace orlavinth::engines {

Error audio_read_failure(Error decoder_error) {
    std::string message = fmt::format("Failed to read audio file: {}", decoder_error.message());
    return std::move(decoder_error).context(std::move(message));
}

Result<std::string> recognize_file(const std::filesystem::path& audio_path, const OfflineModel& model,
                                   std::string_view creation_failure) {
    Result<audio::DecodedAudio> audio = audio::load_audio_for_asr(audio_path);
    if (!audio) return audio_read_failure(std::move(audio).error());

    Result<SherpaOfflineRecognizer> recognizer = create_validated_offline_recognizer(model);
    if (!recognizer) return std::move(recognizer).error().context(std::string(creation_failure));

    Result<std::string> text =
        decode_offline_samples(*recognizer, static_cast<int32_t>(audio->sample_rate), audio->samples);
    if (!text) return text;
    return std::string(trim_unicode_whitespace(*text));
}

}  // namespace orlavinth::engines
