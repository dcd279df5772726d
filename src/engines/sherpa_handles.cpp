/*
 * Wraps the sherpa-onnx calls so that what they return lands at once in an owner that frees it.
 * Creation goes through owned_or_error, which turns a null into an Error; calls that take samples
 * go through sherpa_sample_count first, so an oversized input fails before the library sees it.
 * Recogniser results may be empty owners, which sherpa_result_text reads as "".
 */
#include "engines/sherpa_handles.hpp"

#include <fmt/format.h>

#include <limits>

namespace orlavinth::engines {

namespace {

// OwnerT is named by the caller and T is deduced from the pointer. The owner's constructor is
// explicit, so it is spelled out in the return. The text in what ends up in the message, for
// example "could not create the offline stream".
template <typename OwnerT, typename T>
Result<OwnerT> owned_or_error(const T* p, std::string_view what) {
    if (p == nullptr) return Error(fmt::format("sherpa-onnx could not create the {}", what));
    return OwnerT(p);
}

}  // namespace

Result<SherpaOfflineRecognizer> sherpa_create_offline_recognizer(const SherpaOnnxOfflineRecognizerConfig& config) {
    return owned_or_error<SherpaOfflineRecognizer>(SherpaOnnxCreateOfflineRecognizer(&config), "offline recognizer");
}

Result<SherpaOfflineStream> sherpa_create_offline_stream(const SherpaOfflineRecognizer& recognizer) {
    return owned_or_error<SherpaOfflineStream>(SherpaOnnxCreateOfflineStream(recognizer.get()), "offline stream");
}

Result<SherpaOnlineRecognizer> sherpa_create_online_recognizer(const SherpaOnnxOnlineRecognizerConfig& config) {
    return owned_or_error<SherpaOnlineRecognizer>(SherpaOnnxCreateOnlineRecognizer(&config), "streaming recognizer");
}

Result<SherpaOnlineStream> sherpa_create_online_stream(const SherpaOnlineRecognizer& recognizer) {
    return owned_or_error<SherpaOnlineStream>(SherpaOnnxCreateOnlineStream(recognizer.get()), "streaming stream");
}

Result<SherpaOfflineSpeakerDiarization> sherpa_create_offline_speaker_diarization(
    const SherpaOnnxOfflineSpeakerDiarizationConfig& config) {
    return owned_or_error<SherpaOfflineSpeakerDiarization>(SherpaOnnxCreateOfflineSpeakerDiarization(&config),
                                                           "speaker diarization");
}

Result<SherpaSpeakerEmbeddingExtractor> sherpa_create_speaker_embedding_extractor(
    const SherpaOnnxSpeakerEmbeddingExtractorConfig& config) {
    return owned_or_error<SherpaSpeakerEmbeddingExtractor>(SherpaOnnxCreateSpeakerEmbeddingExtractor(&config),
                                                           "speaker embedding extractor");
}

// The extractor's stream has the same type as a streaming recogniser's, so the online overload of
// sherpa_accept_waveform feeds it too.
Result<SherpaOnlineStream> sherpa_create_embedding_stream(const SherpaSpeakerEmbeddingExtractor& extractor) {
    return owned_or_error<SherpaOnlineStream>(SherpaOnnxSpeakerEmbeddingExtractorCreateStream(extractor.get()),
                                              "speaker embedding stream");
}

// 2147483647 samples still pass and 2147483648 fail. The comparison is made in size_t, before the
// narrowing cast, so the cast cannot change the value.
Result<int32_t> sherpa_sample_count(std::span<const float> samples) {
    if (samples.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        return Error(fmt::format("{} samples are more than sherpa-onnx can take at once", samples.size()));
    }
    return static_cast<int32_t>(samples.size());
}

Result<void> sherpa_accept_waveform(const SherpaOfflineStream& stream, int32_t sample_rate,
                                    std::span<const float> samples) {
    // On too many samples this returns the error and the stream is left untouched. An empty span
    // passes as a count of 0.
    int32_t n = ORL_TRY(sherpa_sample_count(samples));
    SherpaOnnxAcceptWaveformOffline(stream.get(), sample_rate, samples.data(), n);
    return {};
}

Result<void> sherpa_accept_waveform(const SherpaOnlineStream& stream, int32_t sample_rate,
                                    std::span<const float> samples) {
    int32_t n = ORL_TRY(sherpa_sample_count(samples));
    SherpaOnnxOnlineStreamAcceptWaveform(stream.get(), sample_rate, samples.data(), n);
    return {};
}

// A null from the library is not an error here: it becomes an empty owner, and the text read from
// it is "".
SherpaOfflineRecognizerResult sherpa_result(const SherpaOfflineStream& stream) {
    return SherpaOfflineRecognizerResult(SherpaOnnxGetOfflineStreamResult(stream.get()));
}

SherpaOnlineRecognizerResult sherpa_result(const SherpaOnlineRecognizer& recognizer, const SherpaOnlineStream& stream) {
    return SherpaOnlineRecognizerResult(SherpaOnnxGetOnlineStreamResult(recognizer.get(), stream.get()));
}

// Two nulls are covered, a missing result and a result without text. The view points into the
// result, so copy it before the owner goes.
std::string_view sherpa_result_text(const SherpaOfflineRecognizerResult& result) {
    return result && result->text != nullptr ? std::string_view(result->text) : std::string_view();
}

std::string_view sherpa_result_text(const SherpaOnlineRecognizerResult& result) {
    return result && result->text != nullptr ? std::string_view(result->text) : std::string_view();
}

Result<SherpaOfflineSpeakerDiarizationResult> sherpa_diarize(const SherpaOfflineSpeakerDiarization& diarization,
                                                             std::span<const float> samples) {
    int32_t n = ORL_TRY(sherpa_sample_count(samples));
    const SherpaOnnxOfflineSpeakerDiarizationResult* r =
        SherpaOnnxOfflineSpeakerDiarizationProcess(diarization.get(), samples.data(), n);
    // Unlike a missing recognition result, a missing diarization is reported as an error. A result
    // without segments is a success and shows up later as an empty array.
    if (r == nullptr) return Error("sherpa-onnx speaker diarization returned no result");
    return SherpaOfflineSpeakerDiarizationResult(r);
}

// The array comes without a length, so the count is asked from the same result first. With no
// segments the sort is not called and the returned array is empty. The array has its own destroy
// function, separate from the result's.
SherpaDiarizationSegments sherpa_segments_by_start_time(const SherpaOfflineSpeakerDiarizationResult& result) {
    const int32_t n = SherpaOnnxOfflineSpeakerDiarizationResultGetNumSegments(result.get());
    if (n <= 0) return {};
    return {SherpaOnnxOfflineSpeakerDiarizationResultSortByStartTime(result.get()), static_cast<std::size_t>(n)};
}

Result<SherpaSpeakerEmbedding> sherpa_compute_embedding(const SherpaSpeakerEmbeddingExtractor& extractor,
                                                        const SherpaOnlineStream& stream) {
    // The embedding is a bare float pointer; its length is known only from the extractor, which is
    // why both are fetched before either is judged.
    const int32_t dim = SherpaOnnxSpeakerEmbeddingExtractorDim(extractor.get());
    const float* v = SherpaOnnxSpeakerEmbeddingExtractorComputeEmbedding(extractor.get(), stream.get());
    if (v == nullptr || dim <= 0) {
        // Needed for the case of a non-null v with dim <= 0, where returning at once would leak
        // it. For a null v the owner's destructor does nothing.
        SherpaSpeakerEmbedding discard(v, 0);  // frees v, if any
        return Error("sherpa-onnx computed no speaker embedding");
    }
    return SherpaSpeakerEmbedding(v, static_cast<std::size_t>(dim));
}

}  // namespace orlavinth::engines
