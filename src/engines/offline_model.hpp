// An offline model as the program found it on disk: its family, its files by role and the family's options,
// and the complete recogniser record built from it. Shared by the file commands, the live builders and the
// validation child, so that all three hand the library the same record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "engines/family.hpp"
#include "engines/offline_config.hpp"

namespace orlavinth::engines {

enum class ModelRole {
    model,
    encoder,
    decoder,
    joiner,
    tokens,
    preprocessor,
    uncached_decoder,
    cached_decoder,
    merged_decoder,
    conv_frontend,
    tokenizer,
};

struct ModelFile {
    ModelRole role;
    std::filesystem::path path;
};

// Qwen3-ASR's generation settings; the defaults are the command's.
struct Qwen3Generation {
    int32_t max_new_tokens = 256;
    float temperature = 0.0F;
    float top_p = 1.0F;
    int32_t seed = 0;
    std::string hotwords{};  // the words themselves, not a file
};

struct OfflineModel {
    Family family = Family::sense_voice;
    std::vector<ModelFile> files{};  // in the order they were checked
    std::string source_language{};   // Canary
    std::string target_language{};   // Canary
    Qwen3Generation generation{};    // Qwen3-ASR

    std::optional<std::filesystem::path> file(ModelRole role) const;
};

// default_offline_config with provider "cpu" and the family's members set from the files and options.
// Throws NulInText for an option text holding a NUL.
OfflineConfig offline_model_config(const OfflineModel& model);

// For the validation child, which rebuilds the same record in its own process.
nlohmann::json to_json(const OfflineModel& model);
Result<OfflineModel> offline_model_from_json(const nlohmann::json& json);

}  // namespace orlavinth::engines
