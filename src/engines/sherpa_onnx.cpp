/*
 * Reads the version string the loaded library reports and turns any difference from the pinned
 * version into an error; the check without arguments feeds that string to the other overload.
 */
#include "engines/sherpa_onnx.hpp"

#include <fmt/format.h>

namespace orlavinth::engines {

std::string sherpa_version() {
    const char* v = SherpaOnnxGetVersionStr();
    // Constructing a std::string from a null pointer is undefined behaviour.
    return v != nullptr ? v : "";
}

Result<void> check_sherpa_version() {
    return check_sherpa_version(sherpa_version());
}

Result<void> check_sherpa_version(std::string_view library_version) {
    if (library_version == k_sherpa_onnx_version) return {};
    return Error(fmt::format(R"(sherpa-onnx library is version "{}" but this build expects "{}")", library_version,
                             k_sherpa_onnx_version));
}

}  // namespace orlavinth::engines
