/*
 * Runs one file from audio to final text. The audio is decoded first, so an unreadable file fails
 * before a recogniser is built. One buffer then slides over the samples: it is topped up, cut at a
 * quiet point, recognised up to the cut, and its unread tail becomes the start of the next window.
 */
#include "engines/file_transcription.hpp"

#include <algorithm>
#include <vector>

#include <fmt/core.h>

#include "audio/ffmpeg.hpp"
#include "engines/file_windows.hpp"
#include "engines/offline_creation.hpp"
#include "engines/recognition.hpp"
#include "engines/text_cleanup.hpp"

namespace orlavinth::engines {
namespace {

bool cancel_raised(const FileJobControl& control) {
    return control.cancel != nullptr && control.cancel->load();
}

}  // namespace

Error audio_read_failure(Error decoder_error) {
    // The message is built before the error is moved from.
    std::string message = fmt::format("Failed to read audio file: {}", decoder_error.message());
    return std::move(decoder_error).context(std::move(message));
}

Result<std::string> recognize_file(const std::filesystem::path& audio_path, const OfflineModel& model,
                                   std::string_view creation_failure, const FileJobControl& control) {
    Result<audio::AsrAudio> audio = audio::AsrAudio::decode(audio_path, control.cancel);
    // Checked before the decode result, because the decoder watches the same flag: a decode cut
    // short by a cancel must report the cancel, not an unreadable file.
    if (cancel_raised(control)) return Error(std::string(k_transcription_cancelled));
    if (!audio) return audio_read_failure(std::move(audio).error());

    Result<SherpaOfflineRecognizer> recognizer = create_validated_offline_recognizer(model);
    if (!recognizer) return std::move(recognizer).error().context(std::string(creation_failure));

    const std::uint64_t total = audio->sample_count();
    std::vector<float> window(static_cast<std::size_t>(std::min<std::uint64_t>(total, k_longest_window)));
    std::uint64_t start = 0;  // of the window, in the file
    std::size_t held = 0;     // samples of the window read so far
    std::string text;
    while (start < total) {
        if (cancel_raised(control)) return Error(std::string(k_transcription_cancelled));
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(window.size(), total - start));
        if (held < wanted) {
            // The tail kept from the last window already fills the front, so only the samples
            // after it are read.
            Result<std::size_t> got = audio->read(start + held, std::span(window.data() + held, wanted - held));
            if (!got) return audio_read_failure(std::move(got).error());
            held += *got;
            if (held < wanted) return audio_read_failure(Error("the decoded audio ended early"));
        }
        const bool last = start + held >= total;
        // The final window is taken whole, since no audio follows to carry a tail into.
        const std::size_t end = last ? held : window_end(std::span<const float>(window.data(), held));
        Result<std::string> piece =
            decode_offline_raw(*recognizer, static_cast<int32_t>(k_window_rate), std::span(window.data(), end));
        if (!piece) return piece;
        text = join_window_texts(std::move(text), strip_model_tags(*piece));

        // With 480000 samples held and a cut at 400000, the last 80000 move to the front, and the
        // next read asks for up to 400000 more. Copying forwards is right for this overlap because
        // the destination lies before the source.
        std::copy(window.begin() + static_cast<std::ptrdiff_t>(end), window.begin() + static_cast<std::ptrdiff_t>(held),
                  window.begin());
        held -= end;
        start += end;
        if (control.progress) control.progress(static_cast<double>(start) / static_cast<double>(total));
    }
    // Catches a cancel raised during the last window, which the loop no longer checks.
    if (cancel_raised(control)) return Error(std::string(k_transcription_cancelled));
    return std::string(trim_unicode_whitespace(fix_all_caps_text(text)));
}

}  // namespace orlavinth::engines
