// One whisper_full run over 16 kHz mono samples, reporting progress and segments as whisper produces them.
// Runs on the calling thread, which must hold the inference turn for the model.
#pragma once

#include <span>
#include <string>

#include "abort_signal.hpp"
#include "segment.hpp"
#include "transcribe_options.hpp"
#include "whisper_model.hpp"

namespace nolt {

// Called on the inference thread from inside whisper_full; must not block for long.
class TranscriptionObserver {
public:
    virtual ~TranscriptionObserver() = default;
    virtual void on_progress(int percent) = 0;
    virtual void on_segment(const Segment& segment) = 0;
};

struct TranscriptionOutcome {
    enum class Status { completed, aborted, failed };
    Status status = Status::completed;
    std::string reason;  // for failed
};

TranscriptionOutcome run_transcription(const WhisperModel& model, const TranscribeOptions& options,
                                       std::span<const float> pcm, TranscriptionObserver& observer,
                                       const AbortSignal& abort);

}  // namespace nolt
