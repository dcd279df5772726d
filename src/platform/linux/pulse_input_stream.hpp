// A capture stream on a PulseAudio source (a sink's monitor for loopback), with its own threaded main loop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio_devices.hpp"
#include "platform/linux/pulse_handles.hpp"

namespace orlavinth::platform::audio::pulse {

class PulseInputStream final : public InputStream {
public:
    // Connects to the server, and creates the stream corked on `source_name`. The callbacks run on the stream's
    // main-loop thread.
    static Result<std::unique_ptr<PulseInputStream>> open(const std::string& source_name, const StreamConfig& config,
                                                          SampleFormat format, DataCallback on_data,
                                                          ErrorCallback on_error);

    PulseInputStream(const PulseInputStream&) = delete;
    PulseInputStream& operator=(const PulseInputStream&) = delete;
    ~PulseInputStream() override;

    Result<void> set_running(StreamState state) override;

private:
    PulseInputStream() = default;

    Result<void> connect(const std::string& source_name, const StreamConfig& config, pa_sample_format_t format);
    // With the loop locked: waits until `done` holds or a time limit passes; returns `done()`.
    template <typename Done>
    bool wait_locked(Done done);
    Error last_error(std::string_view context_free_text) const;

    void deliver(const void* data, std::size_t bytes);
    // A failure of the running stream, reported once.
    void report_failure(std::string text);

    static void on_context_state(pa_context* context, void* self);
    static void on_stream_state(pa_stream* stream, void* self);
    static void on_read(pa_stream* stream, std::size_t bytes, void* self);
    static void on_overflow(pa_stream* stream, void* self);

    ThreadedMainloopPtr m_loop;
    ContextPtr m_context;
    StreamPtr m_stream;
    DataCallback m_on_data;
    ErrorCallback m_on_error;
    SampleFormat m_format = SampleFormat::f32;
    std::uint16_t m_channels = 0;
    std::vector<std::uint64_t> m_aligned;  // for a block that arrives misaligned for its sample type
    // Loop thread only, or with the loop locked.
    bool m_ready = false;
    bool m_failure_reported = false;
};

}  // namespace orlavinth::platform::audio::pulse
