// The GGUF header check that runs before a language model is loaded, over the input as a file. Checked against
// ggml's own GGUF reader: a header that reader reads is never called malformed, so the check refuses nothing
// llama.cpp would have read.
#include <gguf.h>

#include <cstddef>
#include <cstdint>

#include "engines/gguf_header.hpp"
#include "fuzz_input.hpp"

using namespace orlavinth;

namespace {

void quiet_ggml(ggml_log_level /*level*/, const char* /*text*/, void* /*user*/) {}

bool ggml_reads(const std::string& path) {
    gguf_init_params params{};
    params.no_alloc = true;
    params.ctx = nullptr;
    gguf_context* context = gguf_init_from_file(path.c_str(), params);
    if (context == nullptr) return false;
    gguf_free(context);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ggml_log_set(quiet_ggml, nullptr);
    const fuzz::MemoryFile file(data, size);
    const engines::llama::GgufCheck check = engines::llama::check_gguf_header(file.path());
    fuzz::check(check.reason.empty() == (check.fault == engines::llama::GgufFault::none),
                "a fault comes with its reason");
    if (check.fault == engines::llama::GgufFault::malformed) {
        fuzz::check(!ggml_reads(file.path()), "a header ggml reads is not called malformed");
    }
    return 0;
}
