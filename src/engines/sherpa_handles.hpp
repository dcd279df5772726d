// Move-only owners for the sherpa-onnx handles, and the few calls whose failure or limits we must check.
// Everything else is called directly through the declarations with owner.get().
//
// Thread: a recognizer may be shared by threads that each decode their own stream; a stream, result or
// diarization object belongs to one thread at a time. Owners themselves are not synchronised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "base/error.hpp"
#include "engines/sherpa_onnx.hpp"

namespace orlavinth::engines {

// Sole owner of one library object; frees it with its own destroy function.
template <typename T, auto Destroy>
class SherpaOwner {
public:
    SherpaOwner() = default;
    explicit SherpaOwner(const T* p) noexcept : m_p(p) {}
    ~SherpaOwner() { reset(); }

    SherpaOwner(const SherpaOwner&) = delete;
    SherpaOwner& operator=(const SherpaOwner&) = delete;
    SherpaOwner(SherpaOwner&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    SherpaOwner& operator=(SherpaOwner&& other) noexcept {
        if (this != &other) {
            reset();
            m_p = std::exchange(other.m_p, nullptr);
        }
        return *this;
    }

    const T* get() const noexcept { return m_p; }
    const T* operator->() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

    void reset() noexcept {
        if (m_p != nullptr) Destroy(m_p);
        m_p = nullptr;
    }

private:
    const T* m_p = nullptr;
};

// Sole owner of an array the library allocated, with its length.
template <typename T, auto Destroy>
class SherpaOwnedArray {
public:
    SherpaOwnedArray() = default;
    SherpaOwnedArray(const T* p, std::size_t size) noexcept : m_data(p), m_size(p != nullptr ? size : 0) {}

    SherpaOwnedArray(SherpaOwnedArray&& other) noexcept
        : m_data(std::move(other.m_data)), m_size(std::exchange(other.m_size, 0)) {}
    SherpaOwnedArray& operator=(SherpaOwnedArray&& other) noexcept {
        if (this != &other) {
            m_data = std::move(other.m_data);
            m_size = std::exchange(other.m_size, 0);
        }
        return *this;
    }

    std::span<const T> items() const noexcept { return {m_data.get(), m_size}; }
    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }

private:
    SherpaOwner<T, Destroy> m_data;
    std::size_t m_size = 0;
};

using SherpaOfflineRecognizer = SherpaOwner<SherpaOnnxOfflineRecognizer, &SherpaOnnxDestroyOfflineRecognizer>;
using SherpaOfflineStream = SherpaOwner<SherpaOnnxOfflineStream, &SherpaOnnxDestroyOfflineStream>;
using SherpaOfflineRecognizerResult =
    SherpaOwner<SherpaOnnxOfflineRecognizerResult, &SherpaOnnxDestroyOfflineRecognizerResult>;

using SherpaOnlineRecognizer = SherpaOwner<SherpaOnnxOnlineRecognizer, &SherpaOnnxDestroyOnlineRecognizer>;
// Also the stream type of the speaker embedding extractor.
using SherpaOnlineStream = SherpaOwner<SherpaOnnxOnlineStream, &SherpaOnnxDestroyOnlineStream>;
using SherpaOnlineRecognizerResult =
    SherpaOwner<SherpaOnnxOnlineRecognizerResult, &SherpaOnnxDestroyOnlineRecognizerResult>;

using SherpaOfflineSpeakerDiarization =
    SherpaOwner<SherpaOnnxOfflineSpeakerDiarization, &SherpaOnnxDestroyOfflineSpeakerDiarization>;
using SherpaOfflineSpeakerDiarizationResult =
    SherpaOwner<SherpaOnnxOfflineSpeakerDiarizationResult, &SherpaOnnxOfflineSpeakerDiarizationDestroyResult>;
using SherpaDiarizationSegments =
    SherpaOwnedArray<SherpaOnnxOfflineSpeakerDiarizationSegment, &SherpaOnnxOfflineSpeakerDiarizationDestroySegment>;

using SherpaSpeakerEmbeddingExtractor =
    SherpaOwner<SherpaOnnxSpeakerEmbeddingExtractor, &SherpaOnnxDestroySpeakerEmbeddingExtractor>;
using SherpaSpeakerEmbedding = SherpaOwnedArray<float, &SherpaOnnxSpeakerEmbeddingExtractorDestroyEmbedding>;

// Creation. The library prints its reason for a null to stderr; we only know that it failed.
// Caution: a model file that lacks metadata the library expects makes it call exit() instead of
// returning null. Load files of unknown origin in a child process first.
Result<SherpaOfflineRecognizer> sherpa_create_offline_recognizer(const SherpaOnnxOfflineRecognizerConfig& config);
Result<SherpaOfflineStream> sherpa_create_offline_stream(const SherpaOfflineRecognizer& recognizer);
Result<SherpaOnlineRecognizer> sherpa_create_online_recognizer(const SherpaOnnxOnlineRecognizerConfig& config);
Result<SherpaOnlineStream> sherpa_create_online_stream(const SherpaOnlineRecognizer& recognizer);
Result<SherpaOfflineSpeakerDiarization> sherpa_create_offline_speaker_diarization(
    const SherpaOnnxOfflineSpeakerDiarizationConfig& config);
Result<SherpaSpeakerEmbeddingExtractor> sherpa_create_speaker_embedding_extractor(
    const SherpaOnnxSpeakerEmbeddingExtractorConfig& config);
Result<SherpaOnlineStream> sherpa_create_embedding_stream(const SherpaSpeakerEmbeddingExtractor& extractor);

// The library counts samples in int32_t: about 37.3 hours at 16 kHz. Longer input is an error, not a wrap.
Result<int32_t> sherpa_sample_count(std::span<const float> samples);

Result<void> sherpa_accept_waveform(const SherpaOfflineStream& stream, int32_t sample_rate,
                                    std::span<const float> samples);
Result<void> sherpa_accept_waveform(const SherpaOnlineStream& stream, int32_t sample_rate,
                                    std::span<const float> samples);

SherpaOfflineRecognizerResult sherpa_result(const SherpaOfflineStream& stream);
SherpaOnlineRecognizerResult sherpa_result(const SherpaOnlineRecognizer& recognizer, const SherpaOnlineStream& stream);

// The recognised text; "" for an empty owner. Valid while the result lives.
std::string_view sherpa_result_text(const SherpaOfflineRecognizerResult& result);
std::string_view sherpa_result_text(const SherpaOnlineRecognizerResult& result);

// Samples must be at the rate SherpaOnnxOfflineSpeakerDiarizationGetSampleRate reports.
Result<SherpaOfflineSpeakerDiarizationResult> sherpa_diarize(const SherpaOfflineSpeakerDiarization& diarization,
                                                             std::span<const float> samples);
SherpaDiarizationSegments sherpa_segments_by_start_time(const SherpaOfflineSpeakerDiarizationResult& result);

// Needs SherpaOnnxSpeakerEmbeddingExtractorIsReady to be true for the stream.
Result<SherpaSpeakerEmbedding> sherpa_compute_embedding(const SherpaSpeakerEmbeddingExtractor& extractor,
                                                        const SherpaOnlineStream& stream);

}  // namespace orlavinth::engines
