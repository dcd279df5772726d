/*
 * Answers device queries from public fields that a test fills in, and turns each opened input
 * stream into a FakeStream through which the test pushes blocks and errors. The handle given to
 * the caller and the list kept here share that stream, so a test can still inspect it after the
 * handle is gone. A new stream is paused until its handle sets it running, and destroying the
 * handle drops it for good, after which no callback is made. One mutex per stream guards its flags
 * and callbacks, and a separate one guards the stream list.
 */
#include "unit/audio/fake_audio_devices.hpp"

#include <algorithm>

namespace orlavinth::test {

// ---- FakeStream ----

void FakeStream::fail(const std::string& text) {
    // The callback runs with the lock held, so drop() on another thread waits for it to finish.
    // The mutex is not recursive: a callback must not query this stream or destroy its handle on
    // the same thread.
    const std::lock_guard lock(m_mutex);
    // Unlike deliver(), this does not need the stream to be running; a paused stream still reports
    // errors.
    if (!m_dropped) m_on_error(Error(text));
}

bool FakeStream::running() const {
    const std::lock_guard lock(m_mutex);
    return m_running;
}

bool FakeStream::dropped() const {
    const std::lock_guard lock(m_mutex);
    return m_dropped;
}

void FakeStream::set_running(bool running) {
    const std::lock_guard lock(m_mutex);
    m_running = running;
}

void FakeStream::drop() {
    const std::lock_guard lock(m_mutex);
    m_dropped = true;
    // Clears the flag too, so running() is false after a drop.
    m_running = false;
}

namespace {

class FakeInputStream final : public pa::InputStream {
public:
    explicit FakeInputStream(std::shared_ptr<FakeStream> stream) : m_stream(std::move(stream)) {}
    // Dropping the handle is how a test learns that the caller has closed the stream.
    ~FakeInputStream() override { m_stream->drop(); }
    // A copy would drop the shared stream when destroyed, while the first handle was still in use.
    FakeInputStream(const FakeInputStream&) = delete;
    FakeInputStream& operator=(const FakeInputStream&) = delete;

    Result<void> set_running(pa::StreamState state) override {
        // Pausing fails as well as starting once the stream is dropped.
        if (m_stream->dropped()) return Error(std::string(pa::errors::stream_device_gone));
        m_stream->set_running(state == pa::StreamState::running);
        return {};
    }

private:
    std::shared_ptr<FakeStream> m_stream;
};

}  // namespace

// ---- FakeAudioDevices ----

FakeAudioDevices::Device FakeAudioDevices::device(pa::Direction direction, std::string key,
                                                  std::optional<std::string> description,
                                                  std::optional<pa::StreamFormat> format) {
    Device d;
    d.endpoint.direction = direction;
    d.endpoint.key = std::move(key);
    d.endpoint.properties.description = std::move(description);
    d.format = format;
    return d;
}

std::optional<pa::Endpoint> FakeAudioDevices::default_endpoint(pa::Direction direction) {
    const std::optional<std::size_t> index = direction == pa::Direction::capture ? default_capture : default_render;
    // An index past the end means no default: with two devices, index 2 gives nullopt.
    if (!index || *index >= devices.size()) return std::nullopt;
    return devices[*index].endpoint;
}

Result<std::vector<pa::Endpoint>> FakeAudioDevices::list_active_endpoints() {
    if (list_error) return Error(*list_error);
    std::vector<pa::Endpoint> out;
    // Devices of both directions are listed, including those without a format, so a listed device
    // can still fail its format query.
    for (const Device& d : devices) out.push_back(d.endpoint);
    return out;
}

// Compares keys only, so with duplicate keys the first device wins. The pointer goes into the
// devices vector and is valid only until that vector changes.
const FakeAudioDevices::Device* FakeAudioDevices::find(const pa::Endpoint& endpoint) const {
    const auto it =
        std::find_if(devices.begin(), devices.end(), [&](const Device& d) { return d.endpoint.key == endpoint.key; });
    return it == devices.end() ? nullptr : &*it;
}

Result<pa::StreamFormat> FakeAudioDevices::capture_format(const pa::Endpoint& endpoint) {
    // The direction is taken from the caller's endpoint and checked before the lookup, so a wrong
    // direction wins over an unknown key.
    if (endpoint.direction != pa::Direction::capture) return Error(std::string(pa::errors::stream_type_unsupported));
    const Device* d = find(endpoint);
    if (d == nullptr || !d->format) return Error(std::string(pa::errors::device_gone));
    return *d->format;
}

Result<pa::StreamFormat> FakeAudioDevices::render_format(const pa::Endpoint& endpoint) {
    if (endpoint.direction != pa::Direction::render) return Error(std::string(pa::errors::stream_type_unsupported));
    const Device* d = find(endpoint);
    if (d == nullptr || !d->format) return Error(std::string(pa::errors::device_gone));
    return *d->format;
}

Result<std::unique_ptr<pa::InputStream>> FakeAudioDevices::open_input_stream(const pa::Endpoint& endpoint,
                                                                             const pa::StreamConfig& config,
                                                                             pa::SampleFormat format,
                                                                             pa::DataCallback on_data,
                                                                             pa::ErrorCallback on_error) {
    // A scripted failure returns before anything is recorded, so streams() does not grow.
    if (open_error) return Error(*open_error);
    // The stream takes its format from the request, not from the device's entry, and the endpoint
    // key is not looked up.
    auto stream = std::make_shared<FakeStream>(pa::StreamFormat{config.channels, config.sample_rate, format},
                                               std::move(on_data), std::move(on_error));
    {
        const std::lock_guard lock(m_mutex);
        m_streams.emplace_back(endpoint.key, stream);
    }
    return std::unique_ptr<pa::InputStream>(std::make_unique<FakeInputStream>(stream));
}

std::vector<std::pair<std::string, std::shared_ptr<FakeStream>>> FakeAudioDevices::streams() const {
    // Returns a copy of the list, but the pointers in it still refer to the live streams.
    const std::lock_guard lock(m_mutex);
    return m_streams;
}

}  // namespace orlavinth::test
