// The in-process engines run only against the sherpa-onnx version our record declarations were measured on:
// any other build may read our records at other offsets. Any thread.
#pragma once

#include <optional>
#include <string>

#include "base/error.hpp"

namespace orlavinth::engines {

// Empty when the loaded library is the pinned version; else the error naming both versions, which every
// in-process engine command replies. The first mismatch is logged at ERROR.
Result<void> require_engine_library();

// The start-up step: logs ERROR once when the library is another version.
void check_engine_library_at_startup();

// Tests only: pretend the library reports `version` (nullopt: ask the library again).
void override_library_version_for_tests(std::optional<std::string> version);

}  // namespace orlavinth::engines
