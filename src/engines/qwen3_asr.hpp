// Qwen3-ASR on whole files of at most 300 s, through the offline recogniser; its text is only trimmed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "engines/offline_model.hpp"

namespace orlavinth::engines {

inline constexpr double k_qwen3_max_seconds = 300.0;

// The command's options as given; an absent number takes Qwen3Generation's default.
struct Qwen3Options {
    std::optional<int32_t> max_new_tokens;
    std::optional<float> temperature;
    std::optional<float> top_p;
    std::optional<int32_t> seed;
    std::optional<std::string> hotwords;  // given, even empty, it replaces the model's "hotwords.txt"
};

// "0.6b-int8" or "0.6B-int8" only; the first of the variant's folder names that exists, directly in the models
// folder or one level down.
Result<std::filesystem::path> resolve_qwen3_model_dir(const std::filesystem::path& models_folder,
                                                      std::string_view variant);

// Whether the four required entries are there (`validate_qwen3_model`).
bool qwen3_model_is_complete(const std::filesystem::path& model_dir);

// The model's files, each required to exist ("Required Qwen3-ASR model file not found: {} (expected at {})"), and
// its generation settings, the hotwords from "hotwords.txt" unless the options give them.
Result<OfflineModel> qwen3_offline_model(const std::filesystem::path& model_dir, const Qwen3Options& options);

// The length checks on decoded audio: more than 300 s, or no sample at all, is refused.
Result<void> check_qwen3_audio(std::size_t sample_count, std::uint32_t sample_rate);

// The blocking body of transcribe_with_qwen3: model files, recogniser, audio, checks, one decode. Throws
// NulInText for hotwords holding a NUL. Blocks: a blocking worker only.
Result<std::string> run_qwen3_asr(const std::filesystem::path& model_dir, const std::filesystem::path& audio_path,
                                  const Qwen3Options& options);

}  // namespace orlavinth::engines
