/*
 * Loads a Whisper model file into a context and wraps it in a shared object that frees it. The
 * file and the GPU index are checked first, so those mistakes get error codes of their own; what
 * fails inside whisper.cpp, by a null context or an exception, becomes one load error with the
 * best reason at hand.
 */
#include "whisper_model.hpp"

#include <exception>
#include <filesystem>
#include <new>

#include "devices.hpp"
#include "log.hpp"

namespace nolt {

Result<std::shared_ptr<WhisperModel>> WhisperModel::load(const ModelLoadRequest& request) {
    std::error_code ec;
    // The error_code overload does not throw: a path that cannot be examined counts as not found.
    if (!std::filesystem::is_regular_file(request.path, ec)) {
        return make_error(ErrorCode::model_not_found, "Model file not found: " + shortened_path(request.path));
    }

    whisper_context_params params = whisper_context_default_params();
    // Whisper's defaults turn the GPU on, so a CPU request has to turn it off.
    params.use_gpu = false;
    if (request.placement == Placement::gpu) {
        const std::size_t gpus = list_gpu_devices().size();
        // The negative test comes before the cast, which would turn -1 into a huge number. With 2
        // GPUs, 0 and 1 pass and 2 is refused; with none, the index is not checked.
        if (gpus > 0 && (request.gpu_index < 0 || static_cast<std::size_t>(request.gpu_index) >= gpus)) {
            return make_error(ErrorCode::invalid_request, "gpu_device " + std::to_string(request.gpu_index) +
                                                              " is not a listed GPU (" + std::to_string(gpus) +
                                                              " available).");
        }
        // No GPU at all: load on the CPU and succeed, rather than send every load through the app's fall-back.
        params.use_gpu = gpus > 0;
        params.gpu_device = request.gpu_index;
    }

    EngineErrorCapture capture;
    ContextPtr ctx;
    std::string reason;
    try {
        ctx.reset(whisper_init_from_file_with_params(request.path.c_str(), params));
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
    } catch (const std::exception& e) {
        reason = e.what();
    }
    // Null both when whisper returned null and when it threw. An exception's text is preferred to
    // the last captured engine error.
    if (!ctx) {
        if (reason.empty()) reason = capture.last_error();
        std::string message = "Could not load the Whisper model";
        message += reason.empty() ? std::string(".") : ": " + reason;
        log_error("loading {} failed: {}", shortened_path(request.path), reason.empty() ? "unknown reason" : reason);
        return make_error(ErrorCode::model_load_failed, std::move(message));
    }
    // Stores the GPU setting actually passed to whisper, so a GPU request on a machine without one
    // reads as not on the GPU.
    return std::shared_ptr<WhisperModel>(new WhisperModel(std::move(ctx), request.path, params.use_gpu));
}

bool WhisperModel::multilingual() const {
    return whisper_is_multilingual(m_ctx.get()) != 0;
}

}  // namespace nolt
