// Shared by the engine tests: a private home for the whole binary, the models folder setting, and audio files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/command_family.hpp"
#include "support/temp_dir.hpp"
#include "support/touch_files.hpp"

namespace orlavinth::test {

// HOME, the XDG folders and TMPDIR of this process all lie in one temporary folder made before any test runs;
// validation children run the real application. Registered by the support file itself.
std::filesystem::path engine_test_root();

// The settings store names `folder` as the models folder (what the commands read through models_folder_path).
void use_models_folder(const std::filesystem::path& folder);

// The sherpa-onnx fixture generator, with "which=FOLDER" placing a model where an engine looks for it.
bool write_models(const std::filesystem::path& dir, const std::vector<std::string>& which);

// A 16 kHz mono 16-bit WAV of the samples.
void write_wav(const std::filesystem::path& file, const std::vector<float>& samples);

}  // namespace orlavinth::test
