// The two process-wide live recogniser caches, one slot each, keyed by engine, variant and compute device, and
// the preparations that reuse or fill them. `release_models` empties both. Any thread; a preparation blocks.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.hpp"
#include "engines/live_recognizers.hpp"
#include "engines/streaming_recognizer.hpp"
#include "live/environment.hpp"

namespace orlavinth::live {

// One {key, recogniser} pair behind a mutex held only to compare or store. A session keeps its own reference,
// so replacing or emptying the slot never disturbs a running session.
template <typename R>
class RecognizerSlot {
public:
    std::shared_ptr<R> find(const std::string& key) {
        const std::lock_guard lock(m_mutex);
        if (m_entry && m_entry->first == key) return m_entry->second;
        return nullptr;
    }
    void store(std::string key, std::shared_ptr<R> recognizer) {
        const std::lock_guard lock(m_mutex);
        m_entry.emplace(std::move(key), std::move(recognizer));
    }
    void clear() {
        std::optional<std::pair<std::string, std::shared_ptr<R>>> dropped;
        {
            const std::lock_guard lock(m_mutex);
            dropped = std::exchange(m_entry, std::nullopt);
        }
        // The recogniser is destroyed here, outside the lock, unless a session still holds it.
    }

private:
    std::mutex m_mutex;
    std::optional<std::pair<std::string, std::shared_ptr<R>>> m_entry;
};

RecognizerSlot<engines::LiveOfflineRecognizer>& live_recognizer_cache();
RecognizerSlot<engines::StreamingRecognizer>& streaming_recognizer_cache();

// Registers both caches with the model release; more calls change nothing.
void register_live_caches();

// "{engine}|{variant}|{device}", an absent part empty.
std::string cache_key(std::string_view engine, const std::optional<std::string>& variant,
                      const std::optional<std::string>& device);

// The cached recogniser of that key, else a new one (the compute device only enters the key).
Result<std::shared_ptr<engines::LiveOfflineRecognizer>> prepare_offline_recognizer(
    const Environment& env, const std::filesystem::path& models_folder, const std::string& engine,
    const std::optional<std::string>& variant, const std::optional<std::string>& device);

struct StreamingModelChoice {
    std::string_view folder;
    std::string_view label;
};
// The model folder of a streaming engine and variant (an absent variant counts as "en"); an unknown engine
// fails with "Unsupported streaming engine: '{}'".
Result<StreamingModelChoice> streaming_model_choice(std::string_view engine, const std::optional<std::string>& variant);

Result<std::shared_ptr<engines::StreamingRecognizer>> prepare_streaming_recognizer(
    const Environment& env, const std::filesystem::path& models_folder, const std::string& engine,
    const std::optional<std::string>& variant, const std::optional<std::string>& device);

}  // namespace orlavinth::live
