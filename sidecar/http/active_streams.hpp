// Counts the event streams still being written, so that a shutdown lets each of them send its last line (the
// error that says the transcription stopped) before the server closes the connections. Any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace nolt {

class ActiveStreams {
public:
    // Counted while the returned token lives.
    std::shared_ptr<void> track();
    // False when streams remain after `limit`.
    bool wait_until_idle(std::chrono::milliseconds limit);

private:
    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_count = 0;
};

}  // namespace nolt
