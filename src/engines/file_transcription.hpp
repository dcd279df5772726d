// The blocking job behind the file commands: one file, one recogniser, one decode.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "engines/offline_model.hpp"

namespace orlavinth::engines {

// Decodes the file to 16 kHz mono ("Failed to read audio file: {}"), creates the model's recogniser
// (`creation_failure` when it cannot be created, its validation run included), decodes all samples at once and
// returns the cleaned, trimmed text; the recogniser is destroyed before returning. Throws NulInText for an option
// text holding a NUL. Blocks: a blocking worker only.
Result<std::string> recognize_file(const std::filesystem::path& audio_path, const OfflineModel& model,
                                   std::string_view creation_failure);

// "Failed to read audio file: {}" over the decoder's own error.
Error audio_read_failure(Error decoder_error);

}  // namespace orlavinth::engines
