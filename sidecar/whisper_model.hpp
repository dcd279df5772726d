// One loaded Whisper model. Shared: a transcription holds the model it started with, so a load that replaces it
// never pulls it away from under a running inference.
#pragma once

#include <whisper.h>

#include <memory>
#include <optional>
#include <string>

#include "result.hpp"

namespace nolt {

enum class Placement { cpu, gpu };

struct ModelLoadRequest {
    std::string path;  // exactly as the client sent it
    Placement placement = Placement::gpu;
    int gpu_index = 0;
};

class WhisperModel {
public:
    // Fails with model_not_found (no such regular file), invalid_request (a GPU index beyond the list) or
    // model_load_failed (whisper's reason when it logged one). Without any GPU a GPU request loads on the CPU.
    static Result<std::shared_ptr<WhisperModel>> load(const ModelLoadRequest& request);

    // whisper_full is not thread-safe on one context: only the holder of the inference turn may use it.
    whisper_context* context() const { return m_ctx.get(); }
    const std::string& path() const { return m_path; }
    bool on_gpu() const { return m_on_gpu; }
    bool multilingual() const;

private:
    struct ContextDeleter {
        void operator()(whisper_context* ctx) const { whisper_free(ctx); }
    };
    // The context owns its default state, which whisper_full (and its VAD step) works in.
    using ContextPtr = std::unique_ptr<whisper_context, ContextDeleter>;

    WhisperModel(ContextPtr ctx, std::string path, bool on_gpu)
        : m_ctx(std::move(ctx)), m_path(std::move(path)), m_on_gpu(on_gpu) {}

    ContextPtr m_ctx;
    std::string m_path;
    bool m_on_gpu = false;
};

}  // namespace nolt
