// Whisper file transcription through the sidecar.
#pragma once

#include <string_view>
#include <tuple>
#include <vector>

#include "cmd/command_family.hpp"
#include "sidecar_client/nolt_transcription_request.hpp"

namespace orlavinth::cmd::transcribe {

// The options of one sidecar transcription; snake_case keys. Every option but `path` may be absent or null.
using TranscribeOptions = sidecar_client::TranscribeOptions;

std::vector<CommandEntry> commands();

}  // namespace orlavinth::cmd::transcribe

namespace orlavinth {

// TranscribeOptions is an alias, so this specialises the traits of the sidecar client's own type.
// It has to be visible wherever those options are read as a command argument, or the primary
// template would be used instead.
template <>
struct RecordTraits<cmd::transcribe::TranscribeOptions> {
    using R = cmd::transcribe::TranscribeOptions;
    static constexpr std::string_view name = "TranscribeOptions";
    // Each pair ties a JSON key to a member: an "n_threads" key belongs to R::n_threads. Changing
    // a string changes what callers must send, while renaming a member only needs its pointer here
    // adjusted.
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

}  // namespace orlavinth
