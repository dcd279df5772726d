/*
 * Classifies a PulseAudio device from the strings and port codes in DeviceFacts and converts
 * sample formats in both directions. The helpers each look at one kind of evidence and return
 * nullopt when it says nothing, except the form factor lookup, which answers unknown.
 * endpoint_properties runs them in a fixed order and lets a later hit overwrite an earlier one, so
 * that order is the precedence. No state is kept between calls.
 */
#include "platform/linux/pulse_properties.hpp"

#include <pulse/def.h>

namespace orlavinth::platform::audio::pulse {
namespace {

// Matching is exact and case-sensitive. An empty or unlisted form factor gives unknown, which the
// port type may still replace.
DeviceType type_from_form_factor(const std::string& form_factor, Direction direction) {
    if (form_factor == "speaker") return DeviceType::speaker;
    if (form_factor == "headphone") return DeviceType::headphones;
    if (form_factor == "microphone" || form_factor == "webcam") return DeviceType::microphone;
    if (form_factor == "headset" || form_factor == "hands-free") return DeviceType::headset;
    if (form_factor == "handset") return DeviceType::handset;
    // A laptop's own speakers or microphone.
    if (form_factor == "internal") {
        return direction == Direction::capture ? DeviceType::microphone : DeviceType::speaker;
    }
    return DeviceType::unknown;
}

// Returns nullopt rather than unknown for ports that name no device type, such as a line port, so
// the caller keeps what the form factor gave.
std::optional<DeviceType> type_from_port(std::uint32_t port_type) {
    switch (port_type) {
        case PA_DEVICE_PORT_TYPE_SPEAKER:
            return DeviceType::speaker;
        case PA_DEVICE_PORT_TYPE_HEADPHONES:
            return DeviceType::headphones;
        case PA_DEVICE_PORT_TYPE_MIC:
            return DeviceType::microphone;
        case PA_DEVICE_PORT_TYPE_HEADSET:
        case PA_DEVICE_PORT_TYPE_HANDSFREE:
            return DeviceType::headset;
        case PA_DEVICE_PORT_TYPE_HANDSET:
            return DeviceType::handset;
        case PA_DEVICE_PORT_TYPE_EARPIECE:
            return DeviceType::earpiece;
        default:
            return std::nullopt;
    }
}

// Covers only ports that name a connection. A speaker or headphone port gives nullopt and leaves
// the interface to the bus.
std::optional<InterfaceType> interface_from_port(std::uint32_t port_type) {
    switch (port_type) {
        case PA_DEVICE_PORT_TYPE_LINE:
            return InterfaceType::line;
        case PA_DEVICE_PORT_TYPE_NETWORK:
            return InterfaceType::network;
        case PA_DEVICE_PORT_TYPE_USB:
            return InterfaceType::usb;
        case PA_DEVICE_PORT_TYPE_BLUETOOTH:
            return InterfaceType::bluetooth;
        default:
            return std::nullopt;
    }
}

std::optional<InterfaceType> interface_from_bus(const DeviceFacts& facts) {
    if (facts.bus == "pci") return InterfaceType::built_in;
    if (facts.bus == "usb") return InterfaceType::usb;
    if (facts.bus == "bluetooth") return InterfaceType::bluetooth;
    if (facts.bus == "firewire") return InterfaceType::firewire;
    // The class counts only when the bus is empty: "abstract" with no bus is virtual, while
    // "abstract" with an unlisted bus gives nullopt.
    if (facts.bus.empty() && (facts.device_class == "abstract" || facts.device_class == "filter")) {
        return InterfaceType::virtual_device;
    }
    return std::nullopt;
}

std::optional<InterfaceType> interface_from_jack(const DeviceFacts& facts) {
    // An empty optional never equals a port constant, so without a port type the name decides. The
    // search is for a substring: "hdmi-output-0" matches.
    if (facts.port_type == PA_DEVICE_PORT_TYPE_HDMI || facts.port_name.find("hdmi") != std::string::npos) {
        return InterfaceType::hdmi;
    }
    if (facts.port_type == PA_DEVICE_PORT_TYPE_SPDIF || facts.port_name.find("iec958") != std::string::npos) {
        return InterfaceType::spdif;
    }
    return std::nullopt;
}

}  // namespace

EndpointProperties endpoint_properties(const DeviceFacts& facts) {
    EndpointProperties p;
    if (!facts.description.empty()) p.description = facts.description;
    // The server's internal name stands in when there is no product name.
    p.friendly_name = facts.product_name.empty() ? facts.name : facts.product_name;

    p.device_type = type_from_form_factor(facts.form_factor, facts.direction);
    if (facts.port_type) {
        // A playback device with form factor "internal" starts as speaker; an active headphones
        // port then makes it headphones.
        if (std::optional<DeviceType> t = type_from_port(*facts.port_type)) p.device_type = *t;
        if (std::optional<InterfaceType> i = interface_from_port(*facts.port_type)) p.interface_type = *i;
    }
    if (std::optional<InterfaceType> i = interface_from_bus(facts)) p.interface_type = *i;
    // Must come after the bus: an HDMI output on a "pci" card is first built_in, then hdmi.
    if (std::optional<InterfaceType> i = interface_from_jack(facts)) p.interface_type = *i;
    return p;
}

Result<StreamFormat> stream_format(const pa_sample_spec& spec) {
    StreamFormat f;
    f.channels = spec.channels;
    f.sample_rate = spec.rate;
    switch (spec.format) {
        case PA_SAMPLE_U8:
            f.sample_format = SampleFormat::u8;
            break;
        // Companded 8-bit samples expand to more than 8 bits, so they are offered as i16.
        case PA_SAMPLE_ALAW:
        case PA_SAMPLE_ULAW:
        case PA_SAMPLE_S16LE:
        case PA_SAMPLE_S16BE:
            f.sample_format = SampleFormat::i16;
            break;
        case PA_SAMPLE_S32LE:
        case PA_SAMPLE_S32BE:
            f.sample_format = SampleFormat::i32;
            break;
        // A 32-bit float has a 24-bit significand, so it holds 24-bit samples exactly.
        case PA_SAMPLE_FLOAT32LE:
        case PA_SAMPLE_FLOAT32BE:
        case PA_SAMPLE_S24LE:
        case PA_SAMPLE_S24BE:
        case PA_SAMPLE_S24_32LE:
        case PA_SAMPLE_S24_32BE:
            f.sample_format = SampleFormat::f32;
            break;
        default:
            return Error(std::string(errors::stream_type_unsupported));
    }
    if (f.channels == 0 || f.sample_rate == 0) return Error(std::string(errors::stream_type_unsupported));
    return f;
}

// Gives the host's byte order, so this is no inverse of stream_format: on a little-endian host
// S32BE becomes i32 and then S32LE, and S24LE becomes f32 and then FLOAT32LE.
std::optional<pa_sample_format_t> pa_format_for(SampleFormat format) {
    switch (format) {
        case SampleFormat::u8:
            return PA_SAMPLE_U8;
        case SampleFormat::i16:
            return PA_SAMPLE_S16NE;
        case SampleFormat::i32:
            return PA_SAMPLE_S32NE;
        case SampleFormat::f32:
            return PA_SAMPLE_FLOAT32NE;
        default:
            return std::nullopt;
    }
}

}  // namespace orlavinth::platform::audio::pulse
