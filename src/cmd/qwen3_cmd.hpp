// Qwen3-ASR file transcription and its model check.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "cmd/command_family.hpp"

namespace orlavinth::cmd::qwen3_cmd {

// The `options` of transcribe_with_qwen3; snake_case keys, in this order.
struct Qwen3TranscribeOptions {
    std::string model_variant;
    std::optional<std::int32_t> max_new_tokens;
    std::optional<float> temperature;
    std::optional<float> top_p;
    std::optional<std::int32_t> seed;
    std::optional<std::string> hotwords;  // given, even empty, it replaces the model's hotwords file
    std::optional<std::string> device;    // read and not used
};

std::vector<CommandEntry> commands();

}  // namespace orlavinth::cmd::qwen3_cmd

namespace orlavinth {

template <>
struct RecordTraits<cmd::qwen3_cmd::Qwen3TranscribeOptions> {
    using R = cmd::qwen3_cmd::Qwen3TranscribeOptions;
    static constexpr std::string_view name = "Qwen3TranscribeOptions";
    static constexpr auto fields = std::tuple{
        field("model_variant", &R::model_variant),
        field("max_new_tokens", &R::max_new_tokens),
        field("temperature", &R::temperature),
        field("top_p", &R::top_p),
        field("seed", &R::seed),
        field("hotwords", &R::hotwords),
        field("device", &R::device),
    };
};

}  // namespace orlavinth
