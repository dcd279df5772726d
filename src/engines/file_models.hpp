// Which model folder and files each file-transcription family uses, checked before any recogniser exists.
// Any thread (file-system reads only).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "engines/family.hpp"
#include "engines/offline_model.hpp"

namespace orlavinth::engines {

// What the command's arguments say about the model; what a family does not read stays empty.
struct FileModelRequest {
    std::optional<std::string> model_variant;
    std::optional<std::string> src_lang;  // Canary
    std::optional<std::string> tgt_lang;  // Canary
};

// The family's own texts for a recogniser that cannot be created and for a job that ended without a result.
struct FileFamilyTexts {
    std::string_view creation_failure;
    std::string_view job_failure;
};
FileFamilyTexts file_family_texts(Family family);

// The variant's model folder (directly in the models folder or one level down) and its files, each required to
// exist in the family's order; the first thing missing fails with the family's message naming its full path.
// A family no file command names (fire_red_asr_ctc, qwen3_asr) fails.
Result<OfflineModel> resolve_file_model(Family family, const std::filesystem::path& models_folder,
                                        const FileModelRequest& request);

struct CanaryLanguages {
    std::string source;
    std::string target;
};
// Source: absent, "" or "auto" -> "en". Target: absent -> "en"; "" or "auto" -> the source.
CanaryLanguages canary_languages(const std::optional<std::string>& src_lang,
                                 const std::optional<std::string>& tgt_lang);

}  // namespace orlavinth::engines
