// whisper.cpp trusts every number in a voice-activity model file: a Whisper model or a few zero bytes given as
// `vad_model` abort the whole process inside its loader. This reads the file the way that loader does and refuses
// anything but the Silero layout it was written for, before whisper.cpp sees the file. Any thread.
#pragma once

#include <string>

#include "result.hpp"

namespace nolt {

// invalid_request naming the file (shortened) when it cannot be read or is not a Silero VAD model in ggml form.
Result<void> check_vad_model(const std::string& path);

}  // namespace nolt
