// The audio device layer: active endpoints of both directions, their default formats, and capture streams on
// them (by loopback for a render endpoint). One backend per platform (PulseAudio on Linux); tests register a
// scripted fake as a managed state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "platform/app_handle.hpp"

namespace orlavinth::platform::audio {

enum class Direction { capture, render };

enum class SampleFormat { i8, i16, i24, i32, i64, u8, u16, u24, u32, u64, f32, f64 };

// "i16", "f32": how messages name a format.
std::string_view display_name(SampleFormat format);
// Bits one sample takes in memory (a 24-bit sample travels in 32).
std::uint32_t sample_bits(SampleFormat format);
bool is_float(SampleFormat format);

struct StreamFormat {
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    SampleFormat sample_format = SampleFormat::f32;

    bool operator==(const StreamFormat&) const = default;
};

enum class DeviceType {
    speaker,
    microphone,
    headphones,
    headset,
    earpiece,
    handset,
    hearing_aid,
    dock,
    tuner,
    virtual_device,
    unknown
};
enum class InterfaceType {
    built_in,
    usb,
    bluetooth,
    pci,
    firewire,
    thunderbolt,
    hdmi,
    line,
    spdif,
    network,
    virtual_device,
    display_port,
    aggregate,
    unknown
};
std::string_view display_name(DeviceType type);
std::string_view display_name(InterfaceType type);

// What an endpoint's description is made of, as its backend reads it from the system.
struct EndpointProperties {
    std::optional<std::string> description;    // a short device description
    std::optional<std::string> friendly_name;  // used when there is no description
    DeviceType device_type = DeviceType::unknown;
    InterfaceType interface_type = InterfaceType::unknown;
};

// "Name [Type] via Interface", leaving out unknown parts; "failed to retrieve device name" without any name.
Result<std::string> describe_endpoint(const EndpointProperties& properties);

// One endpoint as enumerated. `key` names it to its backend (a PulseAudio source or sink name).
struct Endpoint {
    Direction direction = Direction::capture;
    std::string key;
    EndpointProperties properties;
};

inline Result<std::string> endpoint_label(const Endpoint& endpoint) {
    return describe_endpoint(endpoint.properties);
}
inline bool endpoint_is_capture(const Endpoint& endpoint) {
    return endpoint.direction == Direction::capture;
}

// Texts of the layer's errors; callers put them into messages users see.
namespace errors {
inline constexpr std::string_view device_gone =
    "The requested device is no longer available. For example, it has been unplugged.";
inline constexpr std::string_view stream_type_unsupported = "The requested stream type is not supported by the device.";
inline constexpr std::string_view device_busy =
    "The requested device is temporarily busy. Another application or stream may be using it.";
inline constexpr std::string_view config_unsupported =
    "The requested stream configuration is not supported by the device.";
inline constexpr std::string_view invalid_argument =
    "The requested device does not support this capability (invalid argument)";
inline constexpr std::string_view too_many_streams = "Adding a new stream ID would cause an overflow";
inline constexpr std::string_view stream_invalidated =
    "The stream configuration is no longer valid and must be rebuilt.";
inline constexpr std::string_view buffer_xrun = "Buffer underrun/overrun occurred.";
inline constexpr std::string_view stream_device_gone = "the device associated with the stream is no longer available";
// "A backend-specific error has occurred: {description}"
std::string backend_specific(std::string_view description);
}  // namespace errors

// One captured block: interleaved samples (frames x channels) in the stream's format. `bytes` is aligned for
// the sample type and valid only during the callback.
struct SampleBlock {
    SampleFormat format = SampleFormat::f32;
    std::uint16_t channels = 0;
    std::span<const std::byte> bytes;

    template <typename T>
    std::span<const T> samples() const {
        return {reinterpret_cast<const T*>(bytes.data()), bytes.size() / sizeof(T)};  // NOLINT
    }
};

// Both run on the stream's own thread; they must not block and must not drop the stream.
using DataCallback = std::function<void(const SampleBlock& block)>;
using ErrorCallback = std::function<void(const Error& error)>;

struct StreamConfig {
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::optional<std::uint32_t> buffer_frames;  // nullopt: the layer's default
};

enum class StreamState { running, paused };

// A capture stream with a thread of its own, created paused. Destroying it stops the stream; no callback runs
// once the destructor has returned. Never destroy it from one of its own callbacks.
class InputStream {
public:
    virtual ~InputStream() = default;
    // Any thread but the stream's own.
    virtual Result<void> set_running(StreamState state) = 0;
};

// The defaults and the active endpoints as of one moment.
struct DeviceSnapshot {
    std::optional<Endpoint> default_capture;
    std::optional<Endpoint> default_render;
    std::vector<Endpoint> endpoints;
};

// Any thread; each call stands alone.
class AudioDevices {
public:
    virtual ~AudioDevices() = default;

    // The system's default endpoint of that direction; nullopt on any failure.
    virtual std::optional<Endpoint> default_endpoint(Direction direction) = 0;
    // Every active endpoint of both directions in a stable order.
    virtual Result<std::vector<Endpoint>> list_active_endpoints() = 0;
    // Both defaults and every active endpoint. A backend answers this from one query, so a wedged system costs
    // the caller one time limit rather than one per question; this one asks the three questions in turn.
    virtual Result<DeviceSnapshot> snapshot();
    // The default format of a capture endpoint; a render endpoint gets errors::stream_type_unsupported.
    virtual Result<StreamFormat> capture_format(const Endpoint& endpoint) = 0;
    // The format of a render endpoint, for loopback capture; a capture endpoint gets the same refusal.
    virtual Result<StreamFormat> render_format(const Endpoint& endpoint) = 0;
    // A paused stream on the endpoint delivering `format`; a render endpoint is captured by loopback.
    virtual Result<std::unique_ptr<InputStream>> open_input_stream(const Endpoint& endpoint, const StreamConfig& config,
                                                                   SampleFormat format, DataCallback on_data,
                                                                   ErrorCallback on_error) = 0;
};

// The platform's backend, made on first use. Any thread.
std::shared_ptr<AudioDevices> system_audio_devices();

// The backend commands use: a managed AudioDevices when one is registered (tests do), else the system one.
std::shared_ptr<AudioDevices> audio_devices(const AppHandle& app);

}  // namespace orlavinth::platform::audio
