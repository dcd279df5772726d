// A scripted audio device layer, for tests of listing, recording and live capture.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/audio_devices.hpp"

namespace orlavinth::test {

namespace pa = platform::audio;

// What the test sees of a stream the layer opened; it feeds blocks through it.
class FakeStream {
public:
    FakeStream(pa::StreamFormat format, pa::DataCallback on_data, pa::ErrorCallback on_error)
        : m_format(format), m_on_data(std::move(on_data)), m_on_error(std::move(on_error)) {}

    // Hands a block to the data callback when the stream runs; false when it is paused or dropped.
    template <typename T>
    bool deliver(std::span<const T> samples) {
        const std::lock_guard lock(m_mutex);
        if (!m_running || m_dropped) return false;
        m_on_data(pa::SampleBlock{m_format.sample_format, m_format.channels, std::as_bytes(samples)});
        return true;
    }
    void fail(const std::string& text);

    bool running() const;
    bool dropped() const;
    const pa::StreamFormat& format() const { return m_format; }

    // Called by the stream handle.
    void set_running(bool running);
    void drop();

private:
    mutable std::mutex m_mutex;
    pa::StreamFormat m_format;
    pa::DataCallback m_on_data;
    pa::ErrorCallback m_on_error;
    bool m_running = false;
    bool m_dropped = false;
};

class FakeAudioDevices final : public pa::AudioDevices {
public:
    struct Device {
        pa::Endpoint endpoint;
        std::optional<pa::StreamFormat> format;  // nullopt: the format query fails with errors::device_gone
    };

    // A capture or render endpoint with a description and a format.
    static Device device(pa::Direction direction, std::string key, std::optional<std::string> description,
                         std::optional<pa::StreamFormat> format = pa::StreamFormat{2, 48000, pa::SampleFormat::f32});

    std::vector<Device> devices;
    std::optional<std::size_t> default_capture;
    std::optional<std::size_t> default_render;
    std::optional<std::string> list_error;  // enumeration fails with this text
    std::optional<std::string> open_error;  // opening a stream fails with this text

    std::optional<pa::Endpoint> default_endpoint(pa::Direction direction) override;
    Result<std::vector<pa::Endpoint>> list_active_endpoints() override;
    Result<pa::StreamFormat> capture_format(const pa::Endpoint& endpoint) override;
    Result<pa::StreamFormat> render_format(const pa::Endpoint& endpoint) override;
    Result<std::unique_ptr<pa::InputStream>> open_input_stream(const pa::Endpoint& endpoint,
                                                               const pa::StreamConfig& config, pa::SampleFormat format,
                                                               pa::DataCallback on_data,
                                                               pa::ErrorCallback on_error) override;

    // Streams in the order they were opened, with the endpoint key each was opened on.
    std::vector<std::pair<std::string, std::shared_ptr<FakeStream>>> streams() const;

private:
    const Device* find(const pa::Endpoint& endpoint) const;

    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, std::shared_ptr<FakeStream>>> m_streams;
};

}  // namespace orlavinth::test
