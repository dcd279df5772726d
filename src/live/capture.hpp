// The capture side of a live session: one source per opened device with its ring, its session audio and its
// level, and the callbacks that feed them on the stream's own thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/guarded.hpp"
#include "platform/audio_devices.hpp"

namespace orlavinth::live {

using Bytes = std::vector<std::byte>;
using SharedBytes = std::shared_ptr<Guarded<Bytes>>;

// The device format the buffers hold: interleaved little-endian samples exactly as captured.
struct SourceFormat {
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;  // 8, 16 or 32
    bool is_integer = true;  // false for float samples

    std::uint64_t bytes_per_second() const { return static_cast<std::uint64_t>(bits / 8) * channels * sample_rate; }
};

// Blocks a capture callback could not store, by reason. The callback only counts: the level meter logs them, so
// the audio thread never writes a log line.
struct DropCounters {
    std::atomic<std::uint64_t> ring_busy{0};
    std::atomic<std::uint64_t> ring_poisoned{0};
    std::atomic<std::uint64_t> ring_trimmed{0};  // oldest bytes removed to keep the ring within its limit
    std::atomic<std::uint64_t> audio_behind{0};  // not kept in the session audio: its writer fell far behind
};

class SessionAudio;

// The level of a source's newest tenth of a second, for the level meter. The capture callback keeps it with
// every block; the meter only reads the number, so it holds nothing the capture ever waits for.
class LevelTap {
public:
    explicit LevelTap(const SourceFormat& format);

    // Stream thread only.
    void push(std::span<const std::byte> block);
    // Any thread.
    float level() const { return m_level.load(std::memory_order_relaxed); }

private:
    SourceFormat m_format;
    std::size_t m_window = 0;
    Bytes m_newest;  // the stream thread's own
    std::atomic<float> m_level{0.0F};
};

using SharedStream = std::shared_ptr<Guarded<std::unique_ptr<platform::audio::InputStream>>>;

// One opened device.
struct CaptureSource {
    SharedBytes ring = std::make_shared<Guarded<Bytes>>();  // newest bytes not yet taken by the session
    std::shared_ptr<SessionAudio> audio;  // every byte of the session, on its way to disk; none when no file
    std::shared_ptr<LevelTap> level;
    SharedStream stream = std::make_shared<Guarded<std::unique_ptr<platform::audio::InputStream>>>();
    std::shared_ptr<DropCounters> drops = std::make_shared<DropCounters>();
    std::uint64_t chunk_bytes = 0;  // one pass window
    SourceFormat format;
};

// Appends `block` to `ring`, first removing the oldest bytes that would take it past `limit`; returns how many
// were removed. New audio is never lost: a block larger than the limit leaves the ring holding just that block.
std::uint64_t push_with_limit(Bytes& ring, std::span<const std::byte> block, std::uint64_t limit);

struct CaptureTargets {
    SharedBytes ring;
    std::shared_ptr<SessionAudio> audio;  // may be null
    std::shared_ptr<LevelTap> level;
    std::uint64_t ring_limit = 0;
    bool blocking = false;  // the streaming path waits for the ring's lock; the chunk paths drop instead
    std::shared_ptr<DropCounters> drops;
};

// One captured block into the ring, the session audio and the level. Stream thread.
void push_captured_audio(const CaptureTargets& targets, std::span<const std::byte> block);

// A count of bytes from a float product: negative or NaN gives 0, too large gives the maximum.
std::uint64_t saturating_count(float value);

struct SourceSizes {
    std::uint64_t chunk_bytes = 0;  // one pass window
    std::uint64_t ring_limit = 0;   // 60 s on the streaming path, else the buffer limit
};
SourceSizes source_sizes(const SourceFormat& format, float pass_window_sec, float max_buffer_sec, bool streaming);

// Called with the failure's text when the stream stops delivering (not for an overrun). Stream thread.
using FailureNotice = std::function<void(const std::string& text)>;

// A paused stream on the endpoint feeding `targets`. Formats other than i8, i16, i32 and f32 fail with
// "Unsupported sample format '{}'"; the layer's build error is returned unchanged.
Result<std::unique_ptr<platform::audio::InputStream>> open_capture_stream(platform::audio::AudioDevices& devices,
                                                                          const platform::audio::Endpoint& endpoint,
                                                                          const platform::audio::StreamFormat& format,
                                                                          CaptureTargets targets,
                                                                          FailureNotice on_failure);

}  // namespace orlavinth::live
