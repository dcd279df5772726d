// The blocking job behind the file commands: one file, one recogniser, the audio in windows.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "engines/file_jobs.hpp"
#include "engines/offline_model.hpp"

namespace orlavinth::engines {

inline constexpr std::string_view k_transcription_cancelled = "Transcription cancelled";

// Decodes the file to 16 kHz mono ("Failed to read audio file: {}"), creates the model's recogniser
// (`creation_failure` when it cannot be created, its validation run included), decodes the audio window by window
// (file_windows.hpp), reporting after each, and returns the windows' texts joined, cleaned and trimmed; the
// recogniser is destroyed before returning. A raised cancel flag ends the job before the next window with
// k_transcription_cancelled. Throws NulInText for an option text holding a NUL. Blocks: a blocking worker only.
Result<std::string> recognize_file(const std::filesystem::path& audio_path, const OfflineModel& model,
                                   std::string_view creation_failure, const FileJobControl& control = {});

// "Failed to read audio file: {}" over the decoder's own error.
Error audio_read_failure(Error decoder_error);

}  // namespace orlavinth::engines
