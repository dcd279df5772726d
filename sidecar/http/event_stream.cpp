#include "http/event_stream.hpp"

#include <httplib.h>

#include <chrono>

#include "http/active_streams.hpp"
#include "transcription_job.hpp"

namespace nolt {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds poll_interval{1000};
constexpr std::chrono::milliseconds heartbeat_after{2000};

struct WriterState {
    Clock::time_point last_write = Clock::now();
    int last_progress = 0;
};

}  // namespace

void stream_job_events(httplib::Response& res, std::shared_ptr<TranscriptionJob> job, ActiveStreams& streams) {
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    auto state = std::make_shared<WriterState>();
    // httplib calls the provider on this connection's thread only, until it calls done() or a write fails; between
    // calls it checks that the peer is still there.
    res.set_chunked_content_provider(
        "application/x-ndjson",
        [job, state](std::size_t /*offset*/, httplib::DataSink& sink) {
            const auto write = [&](const Event& event) {
                if (!sink.write(event.line.data(), event.line.size())) {
                    job->abort();
                    return false;
                }
                state->last_write = Clock::now();
                if (event.kind == Event::Kind::progress) state->last_progress = event.progress;
                return true;
            };
            EventQueue::Popped popped = job->events().pop_for(poll_interval);
            switch (popped.status) {
                case EventQueue::Popped::Status::event:
                    if (!write(popped.event)) return false;
                    if (popped.event.is_last()) sink.done();
                    return true;
                case EventQueue::Popped::Status::timeout:
                    if (Clock::now() - state->last_write >= heartbeat_after) {
                        return write(progress_event(state->last_progress));
                    }
                    return true;
                case EventQueue::Popped::Status::closed:
                    sink.done();
                    return true;
            }
            return false;
        },
        [job, tracked = streams.track()](bool /*success*/) {
            // The response is finished or abandoned: stop the inference if it still runs, and wait for it.
            job->abort();
            job->join();
        });
}

}  // namespace nolt
