#include "engines/recognition.hpp"

#include "base/utf8_text.hpp"
#include "engines/text_cleanup.hpp"

namespace orlavinth::engines {
namespace {

std::string cleaned(std::string_view text) {
    return fix_all_caps_text(strip_model_tags(text));
}

}  // namespace

std::string result_text(const sherpa::OfflineRecognizerResult& result) {
    return lossy_utf8(sherpa::text(result));
}

Result<std::string> decode_offline_raw(const sherpa::OfflineRecognizer& recognizer, int32_t sample_rate,
                                       std::span<const float> samples) {
    sherpa::OfflineStream stream = ORL_TRY(sherpa::create_offline_stream(recognizer));
    if (Result<void> accepted = sherpa::accept_waveform(stream, sample_rate, samples); !accepted) {
        return std::move(accepted).error();
    }
    SherpaOnnxDecodeOfflineStream(recognizer.get(), stream.get());
    return result_text(sherpa::get_result(stream));
}

Result<std::string> decode_offline_samples(const sherpa::OfflineRecognizer& recognizer, int32_t sample_rate,
                                           std::span<const float> samples) {
    Result<std::string> text = decode_offline_raw(recognizer, sample_rate, samples);
    if (!text) return text;
    return cleaned(*text);
}

std::string online_result_text(const sherpa::OnlineRecognizer& recognizer, const sherpa::OnlineStream& stream) {
    const sherpa::OnlineRecognizerResult result = sherpa::get_result(recognizer, stream);
    return cleaned(lossy_utf8(sherpa::text(result)));
}

void decode_online_ready(const sherpa::OnlineRecognizer& recognizer, const sherpa::OnlineStream& stream) {
    while (SherpaOnnxIsOnlineStreamReady(recognizer.get(), stream.get()) == 1) {
        SherpaOnnxDecodeOnlineStream(recognizer.get(), stream.get());
    }
}

}  // namespace orlavinth::engines
