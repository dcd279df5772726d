// The session audio of one capture source, written to its WAV file while the session runs: memory stays bounded
// whatever the session's length, and at every moment the file is a whole WAV of what was captured a moment ago,
// also when the application dies. When the disk refuses a write, the file keeps what reached it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "audio/wav.hpp"
#include "base/error.hpp"
#include "live/capture.hpp"

namespace orlavinth::live {

// The capture callback hands each block over; a thread of the file's own writes them out a few times a second,
// with the header's sizes, so neither a slow disk nor a full one ever holds the capture up.
class SessionAudio {
public:
    // Told once, when the disk refuses a write (on the writer thread, or in finish()): the sample bytes the file
    // keeps, and why.
    using FailureNotice = std::function<void(std::uint64_t kept_bytes, const Error& error)>;

    // Creates the file (its header) and starts the writer. `max_data_bytes`: the WAV size limit to stop at.
    static Result<std::shared_ptr<SessionAudio>> create(const std::filesystem::path& path, const SourceFormat& format,
                                                        std::uint64_t max_data_bytes, FailureNotice on_failure);
    ~SessionAudio();
    SessionAudio(const SessionAudio&) = delete;
    SessionAudio& operator=(const SessionAudio&) = delete;

    // Hands one captured block to the writer; false when it is not kept because the writer is more than its
    // backlog behind (a stalled disk). Once the file has stopped at its limit or at a failure, blocks are let go
    // and count as handed over. Stream thread; waits at most for the writer to take the blocks handed over so far.
    bool push(std::span<const std::byte> block);

    struct Kept {
        std::uint64_t data_bytes = 0;      // sample bytes in the file
        std::uint64_t captured_bytes = 0;  // bytes the capture handed over
        bool heard = false;                // a byte other than zero is in the file
        bool cut = false;                  // the file stopped at its size limit
        std::optional<Error> failure;      // the write the disk refused
    };
    // Writes what is still handed over and finalises the file. Call once the capture has stopped; once.
    Kept finish();
    // Finishes and removes the file: a session that never started keeps nothing.
    void discard();

    const std::filesystem::path& path() const { return m_path; }

private:
    SessionAudio(std::filesystem::path path, const SourceFormat& format, audio::WavWriter writer,
                 FailureNotice on_failure);
    void run();
    void write_out(std::span<const std::byte> bytes);

    const std::filesystem::path m_path;
    const SourceFormat m_format;
    const std::uint64_t m_max_backlog;
    const FailureNotice m_on_failure;

    std::mutex m_mutex;  // held only to append a block or to take the blocks handed over, never across a write
    std::condition_variable m_wake;
    Bytes m_pending;                    // guarded by m_mutex
    bool m_finishing = false;           // guarded by m_mutex
    std::atomic<bool> m_closed{false};  // the file takes nothing more
    std::atomic<std::uint64_t> m_captured{0};

    // The writer thread's own until it is joined.
    audio::WavWriter m_writer;
    bool m_heard = false;
    std::optional<Error> m_failure;

    std::optional<Kept> m_kept;  // set by finish()
    std::thread m_thread;
};

// The first failure to keep a session's audio: told to the user once, and named again at the session's end.
// Any thread.
class AudioTrouble {
public:
    // Keeps `message` when it is the first; whether it was.
    bool note(const std::string& message) {
        const std::lock_guard lock(m_mutex);
        if (m_first) return false;
        m_first = message;
        return true;
    }
    std::optional<std::string> first() const {
        const std::lock_guard lock(m_mutex);
        return m_first;
    }

private:
    mutable std::mutex m_mutex;
    std::optional<std::string> m_first;
};

}  // namespace orlavinth::live
