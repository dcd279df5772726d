// Our declarations of the sherpa-onnx C API (the library ships no header), and small helpers.
#pragma once

#include <string>

extern "C" {
const char* SherpaOnnxGetVersionStr(void);
}

namespace orlavinth::engines {

// The library version these declarations were measured against.
inline constexpr const char* k_sherpa_onnx_version = "2.0.3";

std::string sherpa_version();

}  // namespace orlavinth::engines
