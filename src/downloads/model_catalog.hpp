// The two catalogs of downloadable speech models: the Whisper files that the sidecar loads and the archived
// model folders of the in-process engines. They say where a model comes from and where it lives in the models
// folder, never whether it is installed. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace orlavinth::downloads {

struct WhisperModelEntry {
    std::string_view id;
    std::string_view file;  // the name in the `whisper` folder
    std::string url;
};

struct AsrModelEntry {
    std::string url;
    std::string_view id;
    std::string_view kind;  // the family folder in the models folder
    std::string_view dir;   // the model folder inside the family folder
};

// The first entry whose id equals `id` byte for byte.
std::optional<WhisperModelEntry> find_whisper_model(std::string_view id);
std::optional<AsrModelEntry> find_asr_model(std::string_view id);

// The family folders of the archive models, each once, in catalog order.
std::vector<std::string_view> asr_model_kinds();

// <models>/whisper; not created.
Result<std::filesystem::path> whisper_models_dir();
// <models>/<kind>/<dir>; not created.
Result<std::filesystem::path> asr_model_dir(const AsrModelEntry& entry);

}  // namespace orlavinth::downloads
