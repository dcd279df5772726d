// One voice fingerprint per speaker of a diarized file, from that speaker's longest stretches of speech.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "engines/c_texts.hpp"
#include "engines/sherpa_onnx.hpp"

namespace orlavinth::engines {

inline constexpr double k_min_embedding_span_seconds = 0.5;
inline constexpr double k_embedding_budget_seconds = 10.0;

struct SpeakerSpan {
    double start = 0.0;  // seconds
    double end = 0.0;
    int32_t speaker = 0;
};

struct TimeSpan {
    double start = 0.0;
    double end = 0.0;
    bool operator==(const TimeSpan&) const = default;
};

struct SpeakerEmbedding {
    int32_t speaker = 0;
    std::vector<float> embedding;
};

using ExtractorConfig = SherpaConfig<SherpaOnnxSpeakerEmbeddingExtractorConfig>;
// The model, 2 threads, debug 0 and the provider.
ExtractorConfig extractor_config(const std::filesystem::path& model, std::string_view provider);

// One speaker's spans to embed, longest first (a stable order for equal lengths), taken while less than
// 10 s are collected: the span that carries the total past 10 s is taken whole.
std::vector<TimeSpan> pick_embedding_spans(std::vector<TimeSpan> spans);

// The blocking body of speaker_embeddings: ascending by speaker; a speaker with no usable audio, or whose
// embedding fails, is left out. Blocks: a blocking worker only.
Result<std::vector<SpeakerEmbedding>> compute_speaker_embeddings(const std::filesystem::path& audio_path,
                                                                 const std::filesystem::path& model_path,
                                                                 std::string_view provider,
                                                                 const std::vector<SpeakerSpan>& spans);

}  // namespace orlavinth::engines
