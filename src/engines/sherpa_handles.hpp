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

namespace orlavinth::engines::sherpa {

// Sole owner of one library object; frees it with its own destroy function.
template <typename T, auto Destroy>
class Owner {
public:
    Owner() = default;
    explicit Owner(const T* p) noexcept : m_p(p) {}
    ~Owner() { reset(); }

    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    Owner(Owner&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    Owner& operator=(Owner&& other) noexcept {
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
class OwnedArray {
public:
    OwnedArray() = default;
    OwnedArray(const T* p, std::size_t size) noexcept : m_data(p), m_size(p != nullptr ? size : 0) {}

    OwnedArray(OwnedArray&& other) noexcept : m_data(std::move(other.m_data)), m_size(std::exchange(other.m_size, 0)) {}
    OwnedArray& operator=(OwnedArray&& other) noexcept {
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
    Owner<T, Destroy> m_data;
    std::size_t m_size = 0;
};

using OfflineRecognizer = Owner<SherpaOnnxOfflineRecognizer, &SherpaOnnxDestroyOfflineRecognizer>;
using OfflineStream = Owner<SherpaOnnxOfflineStream, &SherpaOnnxDestroyOfflineStream>;
using OfflineRecognizerResult = Owner<SherpaOnnxOfflineRecognizerResult, &SherpaOnnxDestroyOfflineRecognizerResult>;

using OnlineRecognizer = Owner<SherpaOnnxOnlineRecognizer, &SherpaOnnxDestroyOnlineRecognizer>;
// Also the stream type of the speaker embedding extractor.
using OnlineStream = Owner<SherpaOnnxOnlineStream, &SherpaOnnxDestroyOnlineStream>;
using OnlineRecognizerResult = Owner<SherpaOnnxOnlineRecognizerResult, &SherpaOnnxDestroyOnlineRecognizerResult>;

using OfflineSpeakerDiarization =
    Owner<SherpaOnnxOfflineSpeakerDiarization, &SherpaOnnxDestroyOfflineSpeakerDiarization>;
using OfflineSpeakerDiarizationResult =
    Owner<SherpaOnnxOfflineSpeakerDiarizationResult, &SherpaOnnxOfflineSpeakerDiarizationDestroyResult>;
using DiarizationSegments =
    OwnedArray<SherpaOnnxOfflineSpeakerDiarizationSegment, &SherpaOnnxOfflineSpeakerDiarizationDestroySegment>;

using SpeakerEmbeddingExtractor =
    Owner<SherpaOnnxSpeakerEmbeddingExtractor, &SherpaOnnxDestroySpeakerEmbeddingExtractor>;
using SpeakerEmbedding = OwnedArray<float, &SherpaOnnxSpeakerEmbeddingExtractorDestroyEmbedding>;

// Creation. The library prints its reason for a null to stderr; we only know that it failed.
// Caution: a model file that lacks metadata the library expects makes it call exit() instead of
// returning null. Load files of unknown origin in a child process first.
Result<OfflineRecognizer> create_offline_recognizer(const SherpaOnnxOfflineRecognizerConfig& config);
Result<OfflineStream> create_offline_stream(const OfflineRecognizer& recognizer);
Result<OnlineRecognizer> create_online_recognizer(const SherpaOnnxOnlineRecognizerConfig& config);
Result<OnlineStream> create_online_stream(const OnlineRecognizer& recognizer);
Result<OfflineSpeakerDiarization> create_offline_speaker_diarization(
    const SherpaOnnxOfflineSpeakerDiarizationConfig& config);
Result<SpeakerEmbeddingExtractor> create_speaker_embedding_extractor(
    const SherpaOnnxSpeakerEmbeddingExtractorConfig& config);
Result<OnlineStream> create_embedding_stream(const SpeakerEmbeddingExtractor& extractor);

// The library counts samples in int32_t: about 37.3 hours at 16 kHz. Longer input is an error, not a wrap.
Result<int32_t> sample_count(std::span<const float> samples);

Result<void> accept_waveform(const OfflineStream& stream, int32_t sample_rate, std::span<const float> samples);
Result<void> accept_waveform(const OnlineStream& stream, int32_t sample_rate, std::span<const float> samples);

OfflineRecognizerResult get_result(const OfflineStream& stream);
OnlineRecognizerResult get_result(const OnlineRecognizer& recognizer, const OnlineStream& stream);

// The recognised text; "" for an empty owner. Valid while the result lives.
std::string_view text(const OfflineRecognizerResult& result);
std::string_view text(const OnlineRecognizerResult& result);

// Samples must be at the rate SherpaOnnxOfflineSpeakerDiarizationGetSampleRate reports.
Result<OfflineSpeakerDiarizationResult> process(const OfflineSpeakerDiarization& diarization,
                                                std::span<const float> samples);
DiarizationSegments segments_by_start_time(const OfflineSpeakerDiarizationResult& result);

// Needs SherpaOnnxSpeakerEmbeddingExtractorIsReady to be true for the stream.
Result<SpeakerEmbedding> compute_embedding(const SpeakerEmbeddingExtractor& extractor, const OnlineStream& stream);

}  // namespace orlavinth::engines::sherpa
