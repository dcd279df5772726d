/*
 * Runs one transcription on a thread of its own and turns what it reports into queued events and a
 * summary. The factory builds the job first and then starts the thread, which takes the inference
 * turn with it. The thread runs whisper through a queueing observer, frees the audio, gives up the
 * turn, pushes the closing events and closes the queue. Destroying the job raises the abort signal
 * and joins, so the thread never outlives the members it uses.
 */
#include "transcription_job.hpp"

#include <exception>

#include "audio/wav_reader.hpp"
#include "log.hpp"

namespace nolt {
namespace {

// Queues progress only when it rises, and the segments as they come.
class QueueingObserver : public TranscriptionObserver {
public:
    // Keeps references to the job's queue and segment list. It needs no lock of its own because
    // run_transcription calls it on the thread that runs the job.
    QueueingObserver(EventQueue& events, std::vector<Segment>& segments) : m_events(events), m_segments(segments) {}

    void on_progress(int percent) override {
        // Starting from -1 lets the first 0 through. Reports of 0, 0, 7, 5, 100 queue 0, 7 and
        // 100.
        if (percent <= m_last_progress) return;
        m_last_progress = percent;
        m_events.push(progress_event(percent));
    }
    void on_segment(const Segment& segment) override {
        // Stored as well as queued, so the summary keeps the segments found before an abort or
        // failure.
        m_segments.push_back(segment);
        m_events.push(segment_event(segment));
    }
    int last_progress() const { return m_last_progress; }

private:
    EventQueue& m_events;
    std::vector<Segment>& m_segments;
    int m_last_progress = -1;
};

std::string joined_text(const std::vector<Segment>& segments) {
    std::string text;
    for (const Segment& s : segments) {
        if (!text.empty()) text += ' ';
        text += s.text;
    }
    return text;
}

}  // namespace

std::shared_ptr<TranscriptionJob> TranscriptionJob::start(InferenceTurn turn, std::shared_ptr<const WhisperModel> model,
                                                          TranscribeOptions options, std::vector<float> pcm,
                                                          const std::atomic<bool>& server_stopping) {
    // The constructor is private, which rules out std::make_shared.
    std::shared_ptr<TranscriptionJob> job(
        new TranscriptionJob(std::move(model), std::move(options), std::move(pcm), server_stopping));
    // The thread gets the raw pointer: the job outlives it because every owner's last release joins it.
    job->m_thread = std::thread([raw = job.get(), t = std::move(turn)]() mutable { raw->run(std::move(t)); });
    return job;
}

// The abort signal gets the address of the server's stop flag, so that flag must live as long as
// the job.
TranscriptionJob::TranscriptionJob(std::shared_ptr<const WhisperModel> model, TranscribeOptions options,
                                   std::vector<float> pcm, const std::atomic<bool>& server_stopping)
    : m_model(std::move(model)), m_options(std::move(options)), m_pcm(std::move(pcm)), m_abort(&server_stopping) {}

TranscriptionJob::~TranscriptionJob() {
    // Raised before the join, or the destructor would wait for the whole transcription. The join
    // is needed too: destroying a joinable std::thread terminates the process.
    abort();
    join();
}

// Several threads may call this. The first joins under the lock, and the others wait for it and
// then find the thread no longer joinable; two joins at once on one std::thread would be
// undefined.
void TranscriptionJob::join() {
    const std::lock_guard lock(m_join_mutex);
    if (m_thread.joinable()) m_thread.join();
}

void TranscriptionJob::run(InferenceTurn turn) {
    QueueingObserver observer(m_events, m_summary.segments);
    try {
        log_info("transcription started: {:.1f} s of audio",
                 static_cast<double>(m_pcm.size()) / static_cast<double>(whisper_sample_rate));
        // Queued before whisper starts, so a reader gets an event at once.
        observer.on_progress(0);
        m_summary.outcome = run_transcription(*m_model, m_options, m_pcm, observer, m_abort);
    } catch (const std::exception& e) {
        m_summary.outcome = {TranscriptionOutcome::Status::failed, e.what()};
    }
    // Built for every outcome, so an aborted or failed run still has the text of its finished
    // segments.
    m_summary.text = joined_text(m_summary.segments);
    {
        // Free the audio and pass the turn on before the last events go out.
        std::vector<float>().swap(m_pcm);
        // Moving the turn into a local ends it at the closing brace; left in the parameter, it
        // would last until run() returns.
        const InferenceTurn done = std::move(turn);
    }

    switch (m_summary.outcome.status) {
        case TranscriptionOutcome::Status::completed:
            log_info("transcription finished: {} segment(s)", m_summary.segments.size());
            // Queues nothing when whisper has already reported 100, as the observer drops repeats.
            observer.on_progress(100);
            m_events.push(result_event(m_summary.text));
            break;
        case TranscriptionOutcome::Status::aborted:
            log_info("transcription aborted at {}%", observer.last_progress());
            // An abort goes out under the same code as a failure; only the message tells them
            // apart.
            m_events.push(error_event("transcription_failed", "Transcription failed: the transcription was aborted"));
            break;
        case TranscriptionOutcome::Status::failed:
            log_error("transcription failed: {}", m_summary.outcome.reason);
            m_events.push(error_event("transcription_failed", "Transcription failed: " + m_summary.outcome.reason));
            break;
    }
    // Comes after the last push on all three outcomes.
    m_events.close();
}

}  // namespace nolt
