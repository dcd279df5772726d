// Creating the offline recogniser of a model found on disk, after its validation run on first use.
#pragma once

#include "base/error.hpp"
#include "engines/offline_model.hpp"
#include "engines/sherpa_handles.hpp"

namespace orlavinth::engines {

// The validation child for this model's files, unless they passed as they are now. Blocks.
Result<void> validate_offline_model(const OfflineModel& model);

// offline_model_config, the validation, then the library's create. The error says why (validation child or
// library); callers reply their own creation-failure text over it. Throws NulInText for an option text holding
// a NUL. Blocks: a blocking worker only.
Result<SherpaOfflineRecognizer> create_validated_offline_recognizer(const OfflineModel& model);

}  // namespace orlavinth::engines
