// How PulseAudio's view of a device maps onto the device layer's: description parts and sample formats.
// Pure functions, no server needed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <pulse/sample.h>

#include "base/error.hpp"
#include "platform/audio_devices.hpp"

namespace orlavinth::platform::audio::pulse {

// What the server tells about one source or sink.
struct DeviceFacts {
    Direction direction = Direction::capture;
    std::string name;
    std::string description;
    std::string form_factor;                 // "device.form_factor"
    std::string bus;                         // "device.bus"
    std::string device_class;                // "device.class"
    std::string product_name;                // "device.product.name"
    std::optional<std::uint32_t> port_type;  // the active port's pa_device_port_type
    std::string port_name;                   // the active port's name
};

// Device type from the form factor, then the active port's type; interface type from the port, then the bus
// (software devices without one are virtual), then HDMI or S/PDIF ports last, as a jack would decide it.
EndpointProperties endpoint_properties(const DeviceFacts& facts);

// The layer's format for a device's sample spec: 24-bit formats are offered as f32 (the server converts);
// formats the layer has no word for are refused with errors::stream_type_unsupported.
Result<StreamFormat> stream_format(const pa_sample_spec& spec);

// The server's sample format that delivers `format`; nullopt when there is none.
std::optional<pa_sample_format_t> pa_format_for(SampleFormat format);

}  // namespace orlavinth::platform::audio::pulse
