// One transcription running on its own thread while its turn lasts. Events go into a queue as they happen:
// progress 0, then segments and rising progress, then progress 100 and the result, or an error. Any thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "abort_signal.hpp"
#include "event_queue.hpp"
#include "inference_queue.hpp"
#include "transcribe_options.hpp"
#include "transcription.hpp"
#include "whisper_model.hpp"

namespace nolt {

struct TranscriptionSummary {
    TranscriptionOutcome outcome;
    std::vector<Segment> segments;
    std::string text;  // the segments joined by a space
};

class TranscriptionJob {
public:
    static std::shared_ptr<TranscriptionJob> start(InferenceTurn turn, std::shared_ptr<const WhisperModel> model,
                                                   TranscribeOptions options, std::vector<float> pcm,
                                                   const std::atomic<bool>& server_stopping);

    TranscriptionJob(const TranscriptionJob&) = delete;
    TranscriptionJob& operator=(const TranscriptionJob&) = delete;
    // Aborts and waits for the inference thread.
    ~TranscriptionJob();

    EventQueue& events() { return m_events; }
    void abort() { m_abort.raise(); }
    // Waits for the inference thread to end. Not from the inference thread itself.
    void join();
    // Valid after join().
    const TranscriptionSummary& summary() const { return m_summary; }

private:
    TranscriptionJob(std::shared_ptr<const WhisperModel> model, TranscribeOptions options, std::vector<float> pcm,
                     const std::atomic<bool>& server_stopping);
    void run(InferenceTurn turn);

    std::shared_ptr<const WhisperModel> m_model;
    TranscribeOptions m_options;
    std::vector<float> m_pcm;
    AbortSignal m_abort;
    EventQueue m_events;
    TranscriptionSummary m_summary;  // written by the inference thread until it ends
    std::mutex m_join_mutex;
    std::thread m_thread;
};

}  // namespace nolt
