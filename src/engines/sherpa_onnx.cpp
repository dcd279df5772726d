#include "engines/sherpa_onnx.hpp"

namespace orlavinth::engines {

std::string sherpa_version() {
    const char* v = SherpaOnnxGetVersionStr();
    return v != nullptr ? v : "";
}

}  // namespace orlavinth::engines
