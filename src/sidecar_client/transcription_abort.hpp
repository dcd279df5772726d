// How a running sidecar transcription is stopped: by the `abort_transcribe` event from any window, or by
// `cancel_transcription`. Either clears the main window's task-bar progress at once and raises the abort flag
// of every running transcription, which stops at its next event. Any thread.
#pragma once

#include <atomic>
#include <memory>

#include "platform/abort_on_event.hpp"
#include "platform/app_handle.hpp"

namespace orlavinth::sidecar_client {

// Lives as long as one transcription: listens for `abort_transcribe` and answers abort_running_transcriptions.
class AbortRegistration {
public:
    explicit AbortRegistration(const platform::AppHandle& app);
    ~AbortRegistration();
    AbortRegistration(const AbortRegistration&) = delete;
    AbortRegistration& operator=(const AbortRegistration&) = delete;

    // Only ever set, and only to true, by an abort.
    const platform::AbortFlag& flag() const { return m_abort.flag(); }

private:
    platform::AbortOnEvent m_abort;
};

// What `cancel_transcription` does: the same as one `abort_transcribe` event. Nothing when none runs.
void abort_running_transcriptions();

}  // namespace orlavinth::sidecar_client
