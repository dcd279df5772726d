// How a running sidecar transcription is stopped: by the `abort_transcribe` event from any window, or by
// `cancel_transcription`. Either clears the main window's task-bar progress at once and raises the abort flag
// of every running transcription, which stops at its next event. Any thread.
#pragma once

#include <atomic>
#include <memory>

#include "platform/app_handle.hpp"
#include "platform/events.hpp"

namespace orlavinth::sidecar_client {

// Lives as long as one transcription: listens for `abort_transcribe` and answers abort_running_transcriptions.
class AbortRegistration {
public:
    explicit AbortRegistration(const platform::AppHandle& app);
    ~AbortRegistration();
    AbortRegistration(const AbortRegistration&) = delete;
    AbortRegistration& operator=(const AbortRegistration&) = delete;

    // Only ever set, and only to true, by an abort.
    const std::shared_ptr<std::atomic<bool>>& flag() const { return m_flag; }

private:
    platform::AppHandle m_app;
    std::shared_ptr<std::atomic<bool>> m_flag = std::make_shared<std::atomic<bool>>(false);
    platform::ListenerId m_listener = 0;
};

// What `cancel_transcription` does: the same as one `abort_transcribe` event. Nothing when none runs.
void abort_running_transcriptions();

}  // namespace orlavinth::sidecar_client
