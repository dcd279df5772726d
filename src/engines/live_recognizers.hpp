// The offline recognisers of live mode's chunk path: which model each live engine name loads, and the shared
// owner the live cache keeps.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "engines/offline_model.hpp"
#include "engines/sherpa_handles.hpp"

namespace orlavinth::engines {

// An offline recogniser shared by the live cache and the sessions that use it; the last owner destroys it.
// One decode at a time: a chunk task that outlives its session may still be decoding when the next session
// starts with the same cached recogniser. Any thread.
// Virtual so that live tests can stand in a recogniser that fails.
class LiveOfflineRecognizer {
public:
    explicit LiveOfflineRecognizer(SherpaOfflineRecognizer recognizer) : m_recognizer(std::move(recognizer)) {}
    virtual ~LiveOfflineRecognizer() = default;
    LiveOfflineRecognizer(const LiveOfflineRecognizer&) = delete;
    LiveOfflineRecognizer& operator=(const LiveOfflineRecognizer&) = delete;
    LiveOfflineRecognizer(LiveOfflineRecognizer&&) = delete;
    LiveOfflineRecognizer& operator=(LiveOfflineRecognizer&&) = delete;

    // decode_offline_samples under this recogniser's lock.
    virtual Result<std::string> decode(int32_t sample_rate, std::span<const float> samples) const;

private:
    mutable std::mutex m_mutex;
    SherpaOfflineRecognizer m_recognizer;
};

struct LiveOfflineModel {
    OfflineModel model;
    std::string_view label;  // the engine as creation failures name it: "SenseVoice", "X-ASR", ...
};

// The model folder and files of a live engine name ("sensevoice", "parakeet", "canary", "moonshine",
// "firered", "omnilingual", "dolphin", "wenet", "qwen3", "xasr"; exact). Unknown variants select the engine's
// default model; an unknown engine fails with "Unsupported live engine: '{}'".
Result<LiveOfflineModel> resolve_live_offline_model(const std::filesystem::path& models_folder, std::string_view engine,
                                                    const std::optional<std::string>& variant);

// Refused like every engine when the library is another version; then resolve_live_offline_model, the validation child
// on the model's first use, then the recogniser; a recogniser that cannot be created fails with "Failed to create
// {label} recognizer (check model files and logs)". Blocks: a blocking worker only.
Result<std::shared_ptr<LiveOfflineRecognizer>> build_live_offline_recognizer(const std::filesystem::path& models_folder,
                                                                             std::string_view engine,
                                                                             const std::optional<std::string>& variant);

}  // namespace orlavinth::engines
