// The model that new transcriptions use. A load replaces it only on success; loads run one at a time. Any thread.
#pragma once

#include <memory>
#include <mutex>

#include "result.hpp"
#include "whisper_model.hpp"

namespace nolt {

class ModelRegistry {
public:
    Result<std::shared_ptr<const WhisperModel>> load(const ModelLoadRequest& request);
    // Null before the first successful load.
    std::shared_ptr<const WhisperModel> current() const;

private:
    std::mutex m_load_mutex;     // held across a load
    mutable std::mutex m_mutex;  // guards m_current only
    std::shared_ptr<const WhisperModel> m_current;
};

}  // namespace nolt
