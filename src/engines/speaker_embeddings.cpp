/*
 * Turns a recording and its speaker spans into at most one voice embedding per speaker. The audio
 * is decoded and the model validated before the real extractor is created, and a failure in any of
 * these steps fails the whole call. Spans are then grouped by speaker, the longest are chosen up
 * to a time budget, and their samples are joined and run through a fresh stream. A speaker that
 * yields no embedding is left out, so callers must match results by speaker number, not position.
 */
#include "engines/speaker_embeddings.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <map>
#include <span>

#include "audio/ffmpeg.hpp"
#include "base/logging.hpp"
#include "engines/file_transcription.hpp"
#include "engines/model_validation.hpp"
#include "engines/path_json.hpp"
#include "engines/sherpa_handles.hpp"

namespace orlavinth::engines {
namespace {

namespace fs = std::filesystem;

constexpr const char* k_voice_target = "orlavinth::cmd::voice_cmd";
constexpr int32_t k_extractor_threads = 2;

// Seconds to a sample index: truncated toward zero; negative or not-a-number gives 0; at most `limit`.
std::size_t sample_index(double seconds, double rate, std::size_t limit) {
    // For example, 1.5 seconds at a rate of 16000 is position 24000.
    const double position = seconds * rate;
    // The negated form matters: comparisons with NaN are false, so `position <= 0.0` would let NaN
    // reach the cast.
    if (!(position > 0.0)) return 0;
    // Clamp before casting, since converting a double too large for size_t is undefined.
    if (position >= static_cast<double>(limit)) return limit;
    return static_cast<std::size_t>(position);
}

// Joins the spans in the order given, with no gap between them; overlapping spans contribute their
// shared samples twice.
std::vector<float> joined_audio(std::span<const float> samples, double rate, const std::vector<TimeSpan>& spans) {
    std::vector<float> joined;
    for (const TimeSpan& span : spans) {
        const std::size_t first = sample_index(span.start, rate, samples.size());
        const std::size_t last = sample_index(span.end, rate, samples.size());
        // Skips spans that are empty after clamping, such as one wholly past the end, where both
        // indexes equal the sample count.
        if (first < last)
            joined.insert(joined.end(), samples.begin() + static_cast<std::ptrdiff_t>(first),
                          samples.begin() + static_cast<std::ptrdiff_t>(last));
    }
    return joined;
}

std::optional<std::vector<float>> embed(const SherpaSpeakerEmbeddingExtractor& extractor, int32_t speaker, int32_t rate,
                                        std::span<const float> audio) {
    Result<SherpaOnlineStream> stream = sherpa_create_embedding_stream(extractor);
    if (!stream) {
        logging::warn(k_voice_target, fmt::format("voice: could not create stream for speaker {}", speaker));
        return std::nullopt;
    }
    if (sherpa_accept_waveform(*stream, rate, audio)) {
        // Must come before the readiness test, so that short audio is judged as complete input and
        // not as a stream still waiting for more.
        SherpaOnnxOnlineStreamInputFinished(stream->get());
        if (SherpaOnnxSpeakerEmbeddingExtractorIsReady(extractor.get(), stream->get()) != 0) {
            if (Result<SherpaSpeakerEmbedding> v = sherpa_compute_embedding(extractor, *stream)) {
                // Copies the values so that they outlive `v`.
                return std::vector<float>(v->items().begin(), v->items().end());
            }
        }
    }
    logging::warn(k_voice_target,
                  fmt::format("voice: embedding failed for speaker {} ({} samples)", speaker, audio.size()));
    return std::nullopt;
}

}  // namespace

// The record points at text held by `texts`, so keep the whole config alive while the record is in
// use.
ExtractorConfig extractor_config(const fs::path& model, std::string_view provider) {
    ExtractorConfig config;
    config.record.model = config.texts.to_c_path(model);
    config.record.num_threads = k_extractor_threads;
    config.record.debug = 0;
    config.record.provider = config.texts.to_c_string(provider);
    return config;
}

std::vector<TimeSpan> pick_embedding_spans(std::vector<TimeSpan> spans) {
    // Longest first; the stable sort keeps input order among equal lengths, making the choice
    // repeatable.
    std::stable_sort(spans.begin(), spans.end(),
                     [](const TimeSpan& a, const TimeSpan& b) { return a.end - a.start > b.end - b.start; });
    std::vector<TimeSpan> picked;
    double total = 0.0;
    for (const TimeSpan& span : spans) {
        // Tested before adding, so the last span may overshoot and is kept whole. With a budget of
        // 30, lengths 20, 15 and 10 would give 20 and 15.
        if (total >= k_embedding_budget_seconds) break;
        picked.push_back(span);
        total += span.end - span.start;
    }
    return picked;
}

Result<std::vector<SpeakerEmbedding>> compute_speaker_embeddings(const fs::path& audio_path, const fs::path& model_path,
                                                                 std::string_view provider,
                                                                 const std::vector<SpeakerSpan>& spans) {
    Result<audio::DecodedAudio> audio = audio::load_audio_for_asr(audio_path);
    if (!audio) return audio_read_failure(std::move(audio).error());

    const std::string creation_failure =
        fmt::format("Failed to create speaker embedding extractor ({})", model_path.string());
    const ExtractorConfig config = extractor_config(model_path, provider);
    const nlohmann::json description = {{"model", path_to_json(model_path)}, {"provider", provider}};
    // Has to precede the creation below, so that a model that fails validation is never loaded
    // here.
    if (Result<void> valid = validate_in_child({SherpaObject::embedding_extractor, description, {model_path}});
        !valid) {
        return std::move(valid).error().context(creation_failure);
    }
    Result<SherpaSpeakerEmbeddingExtractor> extractor = sherpa_create_speaker_embedding_extractor(config.record);
    if (!extractor) return std::move(extractor).error().context(creation_failure);

    // The ordered map makes the results come out by ascending speaker number.
    std::map<int32_t, std::vector<TimeSpan>> by_speaker;
    for (const SpeakerSpan& span : spans) {
        // Also drops a span whose length is not a number.
        if (span.end - span.start >= k_min_embedding_span_seconds) {
            // A speaker with only short spans gets no entry, and so no embedding and no warning.
            by_speaker[span.speaker].push_back({span.start, span.end});
        }
    }

    const auto rate = static_cast<int32_t>(audio->sample_rate);
    std::vector<SpeakerEmbedding> embeddings;
    for (const auto& [speaker, speaker_spans] : by_speaker) {
        const std::vector<float> joined =
            joined_audio(audio->samples, static_cast<double>(rate), pick_embedding_spans(speaker_spans));
        // Happens when all chosen spans lie outside the decoded audio.
        if (joined.empty()) continue;
        if (std::optional<std::vector<float>> v = embed(*extractor, speaker, rate, joined)) {
            embeddings.push_back({speaker, std::move(*v)});
        }
    }
    return embeddings;
}

}  // namespace orlavinth::engines
