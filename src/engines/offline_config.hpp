// The offline recogniser record every offline recogniser starts from, and its creation.
#pragma once

#include <string_view>

#include "base/error.hpp"
#include "engines/c_texts.hpp"
#include "engines/sherpa_handles.hpp"
#include "engines/sherpa_onnx.hpp"

namespace orlavinth::engines {

using OfflineConfig = SherpaConfig<SherpaOnnxOfflineRecognizerConfig>;

// 16000 Hz, 80 features, 4 threads, debug 0, "greedy_search"; every other text member "" (never null, provider
// included: callers set "cpu") and every other number 0.
OfflineConfig default_offline_config();

// "Failed to create {engine} recognizer (check model files and logs)" when the library returns null.
Result<SherpaOfflineRecognizer> create_offline_recognizer(const OfflineConfig& config, std::string_view engine);

}  // namespace orlavinth::engines
