// Whisper file transcription through the sidecar.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "cmd/command.hpp"

namespace orlavinth::cmd::transcribe {

// The options of one sidecar transcription; snake_case keys. Every option but `path` may be absent or null.
struct TranscribeOptions {
    std::string path;
    std::optional<std::string> lang;
    std::optional<bool> verbose;  // accepted and never sent
    std::optional<std::int32_t> n_threads;
    std::optional<std::string> init_prompt;
    std::optional<float> temperature;
    std::optional<bool> translate;
    std::optional<std::int32_t> max_text_ctx;
    std::optional<bool> word_timestamps;
    std::optional<std::int32_t> max_sentence_len;
    std::optional<std::string> sampling_strategy;
    std::optional<std::int32_t> best_of;
    std::optional<std::int32_t> beam_size;
    std::optional<std::string> diarize_model;
    std::optional<bool> stable_timestamps;
    std::optional<std::string> vad_model;
};

std::vector<CommandEntry> commands();

}  // namespace orlavinth::cmd::transcribe

namespace orlavinth::cmd {

template <>
struct RecordTraits<transcribe::TranscribeOptions> {
    using R = transcribe::TranscribeOptions;
    static constexpr std::string_view name = "TranscribeOptions";
    static constexpr auto fields = std::tuple{
        field("path", &R::path),
        field("lang", &R::lang),
        field("verbose", &R::verbose),
        field("n_threads", &R::n_threads),
        field("init_prompt", &R::init_prompt),
        field("temperature", &R::temperature),
        field("translate", &R::translate),
        field("max_text_ctx", &R::max_text_ctx),
        field("word_timestamps", &R::word_timestamps),
        field("max_sentence_len", &R::max_sentence_len),
        field("sampling_strategy", &R::sampling_strategy),
        field("best_of", &R::best_of),
        field("beam_size", &R::beam_size),
        field("diarize_model", &R::diarize_model),
        field("stable_timestamps", &R::stable_timestamps),
        field("vad_model", &R::vad_model),
    };
};

}  // namespace orlavinth::cmd
