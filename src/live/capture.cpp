/*
 * Takes audio blocks from a device stream and passes each to a bounded ring, the session audio and
 * a level reading. `open_capture_stream` checks the sample format and binds the targets into the
 * stream's callback, which calls `push_captured_audio` for each block. The destinations are served
 * one after another and independently, so a block the ring refuses can still reach the others.
 * Losses are added up in bytes in relaxed counters, and an exception while storing into the ring
 * ends in `store`.
 */
#include "live/capture.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/core.h>

#include "base/logging.hpp"
#include "live/audio_math.hpp"
#include "live/session_audio.hpp"
#include "live/session_parts.hpp"

namespace orlavinth::live {
namespace {

namespace pa = platform::audio;

// Stores into one buffer, or counts the block as dropped from it.
template <typename Store>
void store(Guarded<Bytes>& buffer, bool blocking, std::atomic<std::uint64_t>& busy,
           std::atomic<std::uint64_t>& poisoned, std::uint64_t size, Store store_block) {
    try {
        // Blocking waits for the lock; otherwise a lock held elsewhere gives no guard, and the
        // block is counted instead of stored.
        std::optional<Guarded<Bytes>::Guard> guard =
            blocking ? std::optional<Guarded<Bytes>::Guard>(buffer.lock()) : buffer.try_lock();
        if (!guard) {
            busy.fetch_add(size, std::memory_order_relaxed);
            return;
        }
        // A poisoned buffer takes no blocks here. The blocking path counts them as poisoned, the
        // other path as busy.
        if (guard->poisoned()) {
            (blocking ? poisoned : busy).fetch_add(size, std::memory_order_relaxed);
            return;
        }
        store_block(**guard);
    } catch (...) {
        // Out of memory while appending: the buffer is marked poisoned by the unwinding guard; the block is lost.
        poisoned.fetch_add(size, std::memory_order_relaxed);
    }
}

// Told apart by the exact message text: an error worded differently counts as a failure.
bool is_stream_failure(const Error& error) {
    // An overrun loses a little audio but the stream goes on.
    return error.message() != pa::errors::buffer_xrun;
}

}  // namespace

std::uint64_t push_with_limit(Bytes& ring, std::span<const std::byte> block, std::uint64_t limit) {
    const std::uint64_t length = ring.size();
    const std::uint64_t n = block.size();
    std::uint64_t removed = 0;
    if (length + n > limit) {
        // With 90 bytes held, a block of 20 and a limit of 100, 10 bytes go. With 50 held and a
        // block of 150, the minimum stops at those 50 and the ring ends at 150. The test above
        // keeps the unsigned subtraction from wrapping.
        removed = std::min(length, length + n - limit);
        ring.erase(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(removed));
    }
    ring.insert(ring.end(), block.begin(), block.end());
    return removed;
}

LevelTap::LevelTap(const SourceFormat& format)
    : m_format(format),
      m_window(static_cast<std::size_t>(std::max<std::uint64_t>(format.bits / 8, format.bytes_per_second() / 10))) {
    // `push` never holds more than two windows, so this one reservation spares the stream thread
    // later allocations.
    m_newest.reserve(2 * m_window);
}

void LevelTap::push(std::span<const std::byte> block) {
    // Only the newest window counts; trimmed once it holds two, so the trimming costs little per block.
    if (block.size() >= m_window) {
        m_newest.assign(block.end() - static_cast<std::ptrdiff_t>(m_window), block.end());
    } else {
        if (m_newest.size() + block.size() > 2 * m_window) {
            // Leaves just enough for the block to complete one window. With a window of 19,200
            // bytes and blocks of 1,920, the buffer grows from one window to two in ten blocks and
            // the eleventh trims it back.
            m_newest.erase(m_newest.begin(), m_newest.end() - static_cast<std::ptrdiff_t>(m_window - block.size()));
        }
        m_newest.insert(m_newest.end(), block.begin(), block.end());
    }
    m_level.store(level_of_newest(m_newest, m_format), std::memory_order_relaxed);
}

// `ring` and `drops` must be set; `audio` and `level` may be null.
void push_captured_audio(const CaptureTargets& targets, std::span<const std::byte> block) {
    DropCounters& drops = *targets.drops;
    const std::uint64_t size = block.size();
    store(*targets.ring, targets.blocking, drops.ring_busy, drops.ring_poisoned, size, [&](Bytes& ring) {
        const std::uint64_t removed = push_with_limit(ring, block, targets.ring_limit);
        if (removed > 0) drops.ring_trimmed.fetch_add(removed, std::memory_order_relaxed);
    });
    if (targets.audio && !targets.audio->push(block)) drops.audio_behind.fetch_add(size, std::memory_order_relaxed);
    if (targets.level) targets.level->push(block);
}

std::uint64_t saturating_count(float value) {
    if (std::isnan(value) || value <= 0.0F) return 0;
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    // As a float the maximum rounds up to 2^64, so `>=` catches the values whose conversion would
    // be undefined.
    if (value >= static_cast<float>(max)) return max;
    return static_cast<std::uint64_t>(value);
}

SourceSizes source_sizes(const SourceFormat& format, float pass_window_sec, float max_buffer_sec, bool streaming) {
    // Whole bytes per sample, then single precision, as the sizes have always been computed.
    const std::uint32_t sample_bytes = format.bits / 8U;
    // 48 kHz stereo 16-bit is 192,000 bytes per second: a pass window of 2.5 s takes 480,000
    // bytes, and the streaming ring 11,520,000 whatever `max_buffer_sec` says.
    const float bytes_per_second = static_cast<float>(sample_bytes) *
                                   static_cast<float>(static_cast<std::uint64_t>(format.channels) * format.sample_rate);
    return {saturating_count(bytes_per_second * pass_window_sec),
            saturating_count(bytes_per_second * (streaming ? 60.0F : max_buffer_sec))};
}

Result<std::unique_ptr<pa::InputStream>> open_capture_stream(pa::AudioDevices& devices, const pa::Endpoint& endpoint,
                                                             const pa::StreamFormat& format, CaptureTargets targets,
                                                             FailureNotice on_failure) {
    switch (format.sample_format) {
        case pa::SampleFormat::i8:
        case pa::SampleFormat::i16:
        case pa::SampleFormat::i32:
        case pa::SampleFormat::f32:
            break;
        default:
            return Error(fmt::format("Unsupported sample format '{}'", pa::display_name(format.sample_format)));
    }
    // The callback owns the targets, whose shared pointers keep the buffers alive for as long as
    // the callback exists.
    pa::DataCallback on_data = [targets = std::move(targets)](const pa::SampleBlock& block) {
        push_captured_audio(targets, block.bytes);
    };
    // An overrun is logged but not passed on, and `on_failure` may be empty.
    pa::ErrorCallback on_error = [on_failure = std::move(on_failure)](const Error& error) {
        logging::error(k_target, fmt::format("live audio stream error: {}", error.message()));
        if (is_stream_failure(error) && on_failure) on_failure(error.message());
    };
    return devices.open_input_stream(endpoint, {format.channels, format.sample_rate, std::nullopt},
                                     format.sample_format, std::move(on_data), std::move(on_error));
}

}  // namespace orlavinth::live
