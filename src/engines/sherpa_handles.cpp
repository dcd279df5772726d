#include "engines/sherpa_handles.hpp"

#include <fmt/format.h>

#include <limits>

namespace orlavinth::engines::sherpa {

namespace {

template <typename OwnerT, typename T>
Result<OwnerT> owned_or_error(const T* p, std::string_view what) {
    if (p == nullptr) return Error(fmt::format("sherpa-onnx could not create the {}", what));
    return OwnerT(p);
}

}  // namespace

Result<OfflineRecognizer> create_offline_recognizer(const SherpaOnnxOfflineRecognizerConfig& config) {
    return owned_or_error<OfflineRecognizer>(SherpaOnnxCreateOfflineRecognizer(&config), "offline recognizer");
}

Result<OfflineStream> create_offline_stream(const OfflineRecognizer& recognizer) {
    return owned_or_error<OfflineStream>(SherpaOnnxCreateOfflineStream(recognizer.get()), "offline stream");
}

Result<OnlineRecognizer> create_online_recognizer(const SherpaOnnxOnlineRecognizerConfig& config) {
    return owned_or_error<OnlineRecognizer>(SherpaOnnxCreateOnlineRecognizer(&config), "streaming recognizer");
}

Result<OnlineStream> create_online_stream(const OnlineRecognizer& recognizer) {
    return owned_or_error<OnlineStream>(SherpaOnnxCreateOnlineStream(recognizer.get()), "streaming stream");
}

Result<OfflineSpeakerDiarization> create_offline_speaker_diarization(
    const SherpaOnnxOfflineSpeakerDiarizationConfig& config) {
    return owned_or_error<OfflineSpeakerDiarization>(SherpaOnnxCreateOfflineSpeakerDiarization(&config),
                                                     "speaker diarization");
}

Result<SpeakerEmbeddingExtractor> create_speaker_embedding_extractor(
    const SherpaOnnxSpeakerEmbeddingExtractorConfig& config) {
    return owned_or_error<SpeakerEmbeddingExtractor>(SherpaOnnxCreateSpeakerEmbeddingExtractor(&config),
                                                     "speaker embedding extractor");
}

Result<OnlineStream> create_embedding_stream(const SpeakerEmbeddingExtractor& extractor) {
    return owned_or_error<OnlineStream>(SherpaOnnxSpeakerEmbeddingExtractorCreateStream(extractor.get()),
                                        "speaker embedding stream");
}

Result<int32_t> sample_count(std::span<const float> samples) {
    if (samples.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        return Error(fmt::format("{} samples are more than sherpa-onnx can take at once", samples.size()));
    }
    return static_cast<int32_t>(samples.size());
}

Result<void> accept_waveform(const OfflineStream& stream, int32_t sample_rate, std::span<const float> samples) {
    int32_t n = ORL_TRY(sample_count(samples));
    SherpaOnnxAcceptWaveformOffline(stream.get(), sample_rate, samples.data(), n);
    return {};
}

Result<void> accept_waveform(const OnlineStream& stream, int32_t sample_rate, std::span<const float> samples) {
    int32_t n = ORL_TRY(sample_count(samples));
    SherpaOnnxOnlineStreamAcceptWaveform(stream.get(), sample_rate, samples.data(), n);
    return {};
}

OfflineRecognizerResult get_result(const OfflineStream& stream) {
    return OfflineRecognizerResult(SherpaOnnxGetOfflineStreamResult(stream.get()));
}

OnlineRecognizerResult get_result(const OnlineRecognizer& recognizer, const OnlineStream& stream) {
    return OnlineRecognizerResult(SherpaOnnxGetOnlineStreamResult(recognizer.get(), stream.get()));
}

std::string_view text(const OfflineRecognizerResult& result) {
    return result && result->text != nullptr ? std::string_view(result->text) : std::string_view();
}

std::string_view text(const OnlineRecognizerResult& result) {
    return result && result->text != nullptr ? std::string_view(result->text) : std::string_view();
}

Result<OfflineSpeakerDiarizationResult> process(const OfflineSpeakerDiarization& diarization,
                                                std::span<const float> samples) {
    int32_t n = ORL_TRY(sample_count(samples));
    const SherpaOnnxOfflineSpeakerDiarizationResult* r =
        SherpaOnnxOfflineSpeakerDiarizationProcess(diarization.get(), samples.data(), n);
    if (r == nullptr) return Error("sherpa-onnx speaker diarization returned no result");
    return OfflineSpeakerDiarizationResult(r);
}

DiarizationSegments segments_by_start_time(const OfflineSpeakerDiarizationResult& result) {
    const int32_t n = SherpaOnnxOfflineSpeakerDiarizationResultGetNumSegments(result.get());
    if (n <= 0) return {};
    return {SherpaOnnxOfflineSpeakerDiarizationResultSortByStartTime(result.get()), static_cast<std::size_t>(n)};
}

Result<SpeakerEmbedding> compute_embedding(const SpeakerEmbeddingExtractor& extractor, const OnlineStream& stream) {
    const int32_t dim = SherpaOnnxSpeakerEmbeddingExtractorDim(extractor.get());
    const float* v = SherpaOnnxSpeakerEmbeddingExtractorComputeEmbedding(extractor.get(), stream.get());
    if (v == nullptr || dim <= 0) {
        SpeakerEmbedding discard(v, 0);  // frees v, if any
        return Error("sherpa-onnx computed no speaker embedding");
    }
    return SpeakerEmbedding(v, static_cast<std::size_t>(dim));
}

}  // namespace orlavinth::engines::sherpa
