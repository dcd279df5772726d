/*
 * Runs the library's decoding steps and copies the recognised text into strings of our own.
 * Offline decoding uses a new stream for each call, so nothing carries over between calls; online
 * decoding works on the caller's stream, which decode_online_ready advances and online_result_text
 * reads.
 */
#include "engines/recognition.hpp"

#include "base/utf8_text.hpp"
#include "engines/text_cleanup.hpp"

namespace orlavinth::engines {
namespace {

// Tags are stripped first, so the capitals step works on text without them.
std::string cleaned(std::string_view text) {
    return fix_all_caps_text(strip_model_tags(text));
}

}  // namespace

std::string result_text(const SherpaOfflineRecognizerResult& result) {
    return lossy_utf8(sherpa_result_text(result));
}

Result<std::string> decode_offline_raw(const SherpaOfflineRecognizer& recognizer, int32_t sample_rate,
                                       std::span<const float> samples) {
    SherpaOfflineStream stream = ORL_TRY(sherpa_create_offline_stream(recognizer));
    if (Result<void> accepted = sherpa_accept_waveform(stream, sample_rate, samples); !accepted) {
        return std::move(accepted).error();
    }
    SherpaOnnxDecodeOfflineStream(recognizer.get(), stream.get());
    // The temporary result lives until this statement ends, and result_text has made its own
    // string by then.
    return result_text(sherpa_result(stream));
}

Result<std::string> decode_offline_samples(const SherpaOfflineRecognizer& recognizer, int32_t sample_rate,
                                           std::span<const float> samples) {
    Result<std::string> text = decode_offline_raw(recognizer, sample_rate, samples);
    if (!text) return text;
    return cleaned(*text);
}

std::string online_result_text(const SherpaOnlineRecognizer& recognizer, const SherpaOnlineStream& stream) {
    const SherpaOnlineRecognizerResult result = sherpa_result(recognizer, stream);
    return cleaned(lossy_utf8(sherpa_result_text(result)));
}

void decode_online_ready(const SherpaOnlineRecognizer& recognizer, const SherpaOnlineStream& stream) {
    // One decode may leave the stream ready for another, so readiness is asked again after each
    // step.
    while (SherpaOnnxIsOnlineStreamReady(recognizer.get(), stream.get()) == 1) {
        SherpaOnnxDecodeOnlineStream(recognizer.get(), stream.get());
    }
}

}  // namespace orlavinth::engines
