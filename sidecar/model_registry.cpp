/*
 * Loads a model completely before swapping it in, so a failed load leaves the current one in use.
 */
#include "model_registry.hpp"

#include <utility>

#include "log.hpp"

namespace nolt {

Result<std::shared_ptr<const WhisperModel>> ModelRegistry::load(const ModelLoadRequest& request) {
    // Taken before m_mutex, which is held only for the swap; current() therefore does not wait for
    // a slow load.
    const std::lock_guard loading(m_load_mutex);
    auto loaded = WhisperModel::load(request);
    if (!loaded) return std::move(loaded).error();
    std::shared_ptr<const WhisperModel> model = std::move(loaded).value();
    std::shared_ptr<const WhisperModel> previous;  // freed outside the lock, if nothing else holds it
    {
        const std::lock_guard lock(m_mutex);
        previous = std::exchange(m_current, model);
    }
    log_info("model loaded: {} ({})", shortened_path(model->path()), model->on_gpu() ? "GPU" : "CPU");
    return model;
}

std::shared_ptr<const WhisperModel> ModelRegistry::current() const {
    const std::lock_guard lock(m_mutex);
    // The returned copy keeps the model alive even after a later load replaces it.
    return m_current;
}

}  // namespace nolt
