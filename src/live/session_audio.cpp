#include "live/session_audio.hpp"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

#include "base/threads.hpp"
#include "live/audio_math.hpp"
#include "live/session_parts.hpp"

namespace orlavinth::live {
namespace {

// How often the writer takes what was captured: what a crash can cost, besides the writer's own buffer.
constexpr auto k_write_interval = std::chrono::milliseconds(200);
// How far the writer may fall behind (a stalled disk) before blocks are no longer kept: bounded memory.
constexpr std::uint64_t k_backlog_seconds = 30;
constexpr std::uint64_t k_min_backlog_bytes = std::uint64_t{1} << 20;

}  // namespace

Result<std::shared_ptr<SessionAudio>> SessionAudio::create(const std::filesystem::path& path,
                                                           const SourceFormat& format, std::uint64_t max_data_bytes,
                                                           FailureNotice on_failure) {
    Result<audio::WavWriter> writer = create_device_wav(path, format, max_data_bytes);
    if (!writer) {
        remove_quietly(path);  // a header cut short by the disk
        return std::move(writer).error();
    }
    std::shared_ptr<SessionAudio> audio(
        new SessionAudio(path, format, std::move(writer).value(), std::move(on_failure)));
    try {
        audio->m_thread = threads::start("live-audio", [raw = audio.get()] { raw->run(); });
    } catch (const std::system_error& e) {
        audio->discard();
        return Error(e.what());
    }
    return audio;
}

SessionAudio::SessionAudio(std::filesystem::path path, const SourceFormat& format, audio::WavWriter writer,
                           FailureNotice on_failure)
    : m_path(std::move(path)),
      m_format(format),
      m_max_backlog(std::max(format.bytes_per_second() * k_backlog_seconds, k_min_backlog_bytes)),
      m_on_failure(std::move(on_failure)),
      m_writer(std::move(writer)) {
    // Room for what arrives between two takes many times over: the capture does not allocate as it hands over.
    m_pending.reserve(static_cast<std::size_t>(std::max<std::uint64_t>(format.bytes_per_second(), 4096)));
}

SessionAudio::~SessionAudio() {
    (void)finish();
}

bool SessionAudio::push(std::span<const std::byte> block) {
    m_captured.fetch_add(block.size(), std::memory_order_relaxed);
    if (m_closed.load(std::memory_order_relaxed)) return true;
    try {
        const std::lock_guard lock(m_mutex);
        if (m_pending.size() + block.size() > m_max_backlog) return false;
        m_pending.insert(m_pending.end(), block.begin(), block.end());
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void SessionAudio::run() {
    Bytes taken;
    taken.reserve(m_pending.capacity());
    bool finishing = false;
    while (!finishing) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait_for(lock, k_write_interval, [this] { return m_finishing; });
            finishing = m_finishing;
            // The emptied buffer goes back with its room, so handing over allocates nothing in the long run.
            std::swap(taken, m_pending);
        }
        if (!taken.empty()) write_out(taken);
        taken.clear();
    }
}

void SessionAudio::write_out(std::span<const std::byte> bytes) {
    if (m_closed.load()) return;
    const std::uint64_t before = m_writer.data_bytes();
    Result<void> written = write_device_bytes(m_writer, bytes, m_format);
    const bool at_limit = m_writer.limit_reached();
    // At the limit too: what fitted is on disk with its sizes.
    if (written || at_limit) written = m_writer.commit();
    const std::uint64_t kept = m_writer.data_bytes() > before ? m_writer.data_bytes() - before : 0;
    if (!m_heard) {
        m_heard = std::ranges::any_of(bytes.first(std::min<std::uint64_t>(kept, bytes.size())),
                                      [](std::byte b) { return b != std::byte{0}; });
    }
    if (written && !at_limit) return;
    m_closed.store(true);
    if (written) return;  // the limit alone: the session's end reports the cut
    m_failure = written.error();
    if (m_on_failure) m_on_failure(m_writer.data_bytes(), *m_failure);
}

SessionAudio::Kept SessionAudio::finish() {
    if (m_kept) return *m_kept;
    {
        const std::lock_guard lock(m_mutex);
        m_finishing = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    // The writer is this thread's from here.
    if (Result<void> done = m_writer.finalize(); !done && !m_failure) {
        m_failure = done.error();
        if (m_on_failure) m_on_failure(m_writer.data_bytes(), *m_failure);
    }
    m_kept = Kept{m_writer.data_bytes(), m_captured.load(), m_heard && m_writer.data_bytes() > 0,
                  m_writer.limit_reached(), m_failure};
    return *m_kept;
}

void SessionAudio::discard() {
    (void)finish();
    remove_quietly(m_path);
}

}  // namespace orlavinth::live
