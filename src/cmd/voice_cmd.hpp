// Speaker embeddings of the speakers of a diarized file.
#pragma once

#include <cstdint>
#include <string_view>
#include <tuple>
#include <vector>

#include "cmd/command_family.hpp"

namespace orlavinth::cmd::voice_cmd {

// One span of the `spans` argument: what diarize_audio returned, read back with 64-bit times.
struct SpeakerSpan {
    double start = 0.0;  // seconds from the beginning of the file
    double end = 0.0;
    std::int32_t speaker = 0;
};

std::vector<CommandEntry> commands();

}  // namespace orlavinth::cmd::voice_cmd

namespace orlavinth {

template <>
struct RecordTraits<cmd::voice_cmd::SpeakerSpan> {
    using R = cmd::voice_cmd::SpeakerSpan;
    static constexpr std::string_view name = "SpeakerSpan";
    static constexpr auto fields =
        std::tuple{field("start", &R::start), field("end", &R::end), field("speaker", &R::speaker)};
};

}  // namespace orlavinth
