// Who spoke when: the offline speaker-diarization pipeline of sherpa-onnx over a whole file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "engines/c_texts.hpp"
#include "engines/sherpa_onnx.hpp"

namespace orlavinth::engines {

// The command's numbers after their defaults.
struct DiarizationSettings {
    int32_t num_speakers = 0;  // > 0 fixes the number; else `threshold` decides
    float threshold = 0.5F;
    int32_t num_threads = 2;
    float min_duration_on = 0.3F;   // seconds
    float min_duration_off = 0.5F;  // seconds
};

struct DiarizationModels {
    std::filesystem::path segmentation;
    std::filesystem::path embedding;
    DiarizationSettings settings;
};

struct DiarizationSpan {
    float start = 0.0F;  // seconds
    float end = 0.0F;
    int32_t speaker = 0;
};

using DiarizationConfig = SherpaConfig<SherpaOnnxOfflineSpeakerDiarizationConfig>;
DiarizationConfig diarization_config(const DiarizationModels& models);

nlohmann::json to_json(const DiarizationModels& models);
Result<DiarizationModels> diarization_models_from_json(const nlohmann::json& json);

// models folder/<segmentation folder>/model.onnx for "pyannote-3-0", "reverb-v1", "reverb-v2".
Result<std::filesystem::path> resolve_segmentation_model(const std::filesystem::path& models_folder,
                                                         std::string_view id);
// models folder/<file> for "wespeaker-resnet34", "campplus-zh-en", "titanet-large".
Result<std::filesystem::path> resolve_embedding_model(const std::filesystem::path& models_folder, std::string_view id);

// The pipeline's rate from the audio's by linear interpolation.
std::vector<float> linear_resample(std::span<const float> input, int32_t from_rate, int32_t to_rate);

// The blocking body of diarize_audio: pipeline, audio, spans sorted by start; every library object destroyed
// before it returns. Blocks: a blocking worker only.
Result<std::vector<DiarizationSpan>> run_diarization(const DiarizationModels& models,
                                                     const std::filesystem::path& audio_path);

}  // namespace orlavinth::engines
