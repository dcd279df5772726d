#include "engines/offline_creation.hpp"

#include <vector>

#include "engines/model_validation.hpp"

namespace orlavinth::engines {

Result<void> validate_offline_model(const OfflineModel& model) {
    std::vector<std::filesystem::path> files;
    for (const ModelFile& f : model.files) files.push_back(f.path);
    return validate_in_child({SherpaObject::offline_recognizer, to_json(model), std::move(files)});
}

Result<SherpaOfflineRecognizer> create_validated_offline_recognizer(const OfflineModel& model) {
    // Built first: a text the library cannot take ends the job before any child runs.
    const OfflineConfig config = offline_model_config(model);
    if (Result<void> valid = validate_offline_model(model); !valid) return std::move(valid).error();
    return sherpa_create_offline_recognizer(config.record);
}

}  // namespace orlavinth::engines
