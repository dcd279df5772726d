// File transcription with the in-process sherpa-onnx recognisers, one command per model family.
#pragma once

#include <vector>

#include "cmd/command_family.hpp"

namespace orlavinth::cmd::sherpa_cmd {

std::vector<CommandEntry> commands();

}  // namespace orlavinth::cmd::sherpa_cmd
