// Speaker diarization of a file and the check of its two models.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "cmd/command_family.hpp"

namespace orlavinth::cmd::diarize_cmd {

// The `options` of diarize_audio; snake_case keys. Absent numbers take the command's defaults.
struct DiarizeOptions {
    std::string segmentation_model;
    std::string embedding_model;
    std::optional<std::int32_t> num_speakers;
    std::optional<float> threshold;
    std::optional<std::int32_t> num_threads;
    std::optional<float> min_duration_on;   // seconds
    std::optional<float> min_duration_off;  // seconds
    std::optional<std::string> device;      // read and not used
};

std::vector<CommandEntry> commands();

}  // namespace orlavinth::cmd::diarize_cmd

namespace orlavinth {

template <>
struct RecordTraits<cmd::diarize_cmd::DiarizeOptions> {
    using R = cmd::diarize_cmd::DiarizeOptions;
    static constexpr std::string_view name = "DiarizeOptions";
    static constexpr auto fields = std::tuple{
        field("segmentation_model", &R::segmentation_model),
        field("embedding_model", &R::embedding_model),
        field("num_speakers", &R::num_speakers),
        field("threshold", &R::threshold),
        field("num_threads", &R::num_threads),
        field("min_duration_on", &R::min_duration_on),
        field("min_duration_off", &R::min_duration_off),
        field("device", &R::device),
    };
};

}  // namespace orlavinth
