// A first look at a GGUF file before llama.cpp gets it: the layout of its header (magic, version, counts, keys and
// the types of their values) and the layer and expert counts llama.cpp asserts on, ending the whole process,
// instead of refusing the file. Reads the key/value section only, never the tensors. What else llama.cpp could
// end the process over is left to the trial load in a child (model_validation.hpp). Any thread.
#pragma once

#include <filesystem>
#include <string>

namespace orlavinth::engines::llama {

enum class GgufFault {
    none,
    malformed,  // the header does not hold together; llama.cpp refuses such a file by itself
    unsafe,     // a value llama.cpp would end the process over
};

struct GgufCheck {
    GgufFault fault = GgufFault::none;
    std::string reason;  // empty when there is no fault
};

GgufCheck check_gguf_header(const std::filesystem::path& file);

}  // namespace orlavinth::engines::llama
