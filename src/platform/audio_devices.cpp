/*
 * Supplies the wording and sample sizes for audio devices and gathers the current devices into one
 * snapshot. describe_endpoint builds a readable device name from an endpoint's properties and the
 * display_name words. snapshot combines the queries of an AudioDevices object, and audio_devices
 * decides which such object callers get.
 */
#include "platform/audio_devices.hpp"

#include <fmt/core.h>

namespace orlavinth::platform::audio {

// The switch has no default, so a compiler with switch warnings on can point out an enumerator
// without a case. The return after it answers values that match none.
std::string_view display_name(SampleFormat format) {
    switch (format) {
        case SampleFormat::i8:
            return "i8";
        case SampleFormat::i16:
            return "i16";
        case SampleFormat::i24:
            return "i24";
        case SampleFormat::i32:
            return "i32";
        case SampleFormat::i64:
            return "i64";
        case SampleFormat::u8:
            return "u8";
        case SampleFormat::u16:
            return "u16";
        case SampleFormat::u24:
            return "u24";
        case SampleFormat::u32:
            return "u32";
        case SampleFormat::u64:
            return "u64";
        case SampleFormat::f32:
            return "f32";
        case SampleFormat::f64:
            return "f64";
    }
    return "unknown";
}

// The 24-bit formats answer 32, not 24, so a frame size worked out from this is 8 bytes for two
// i24 channels, not 6.
std::uint32_t sample_bits(SampleFormat format) {
    switch (format) {
        case SampleFormat::i8:
        case SampleFormat::u8:
            return 8;
        case SampleFormat::i16:
        case SampleFormat::u16:
            return 16;
        case SampleFormat::i24:
        case SampleFormat::u24:
        case SampleFormat::i32:
        case SampleFormat::u32:
        case SampleFormat::f32:
            return 32;
        case SampleFormat::i64:
        case SampleFormat::u64:
        case SampleFormat::f64:
            return 64;
    }
    // A caller that divides by the result must rule out this 0 first.
    return 0;
}

// Needed beside sample_bits, which answers 32 for both i32 and f32 and so cannot tell them apart.
bool is_float(SampleFormat format) {
    return format == SampleFormat::f32 || format == SampleFormat::f64;
}

// These words go into the text that describe_endpoint returns, so rewording one renames the
// devices of that type.
std::string_view display_name(DeviceType type) {
    switch (type) {
        case DeviceType::speaker:
            return "Speaker";
        case DeviceType::microphone:
            return "Microphone";
        case DeviceType::headphones:
            return "Headphones";
        case DeviceType::headset:
            return "Headset";
        case DeviceType::earpiece:
            return "Earpiece";
        case DeviceType::handset:
            return "Handset";
        case DeviceType::hearing_aid:
            return "Hearing Aid";
        case DeviceType::dock:
            return "Dock";
        case DeviceType::tuner:
            return "Tuner";
        case DeviceType::virtual_device:
            return "Virtual";
        case DeviceType::unknown:
            return "Unknown";
    }
    return "Unknown";
}

// Supplies the part after "via" in describe_endpoint's text.
std::string_view display_name(InterfaceType type) {
    switch (type) {
        case InterfaceType::built_in:
            return "Built-in";
        case InterfaceType::usb:
            return "USB";
        case InterfaceType::bluetooth:
            return "Bluetooth";
        case InterfaceType::pci:
            return "PCI";
        case InterfaceType::firewire:
            return "FireWire";
        case InterfaceType::thunderbolt:
            return "Thunderbolt";
        case InterfaceType::hdmi:
            return "HDMI";
        case InterfaceType::line:
            return "Line";
        case InterfaceType::spdif:
            return "S/PDIF";
        case InterfaceType::network:
            return "Network";
        case InterfaceType::virtual_device:
            return "Virtual";
        case InterfaceType::display_port:
            return "DisplayPort";
        case InterfaceType::aggregate:
            return "Aggregate";
        case InterfaceType::unknown:
            return "Unknown";
    }
    return "Unknown";
}

// Description "Speakers" with type headphones and interface usb gives "Speakers [Headphones] via
// USB".
Result<std::string> describe_endpoint(const EndpointProperties& properties) {
    std::string text;
    // A name that is present but empty counts as missing, so the friendly name still gets its
    // turn.
    if (properties.description && !properties.description->empty()) {
        text = *properties.description;
    } else if (properties.friendly_name && !properties.friendly_name->empty()) {
        text = *properties.friendly_name;
    } else {
        // Leaving here keeps a result from consisting of the type and interface alone.
        return Error("failed to retrieve device name");
    }
    // An unknown type or interface adds nothing, so the name carries no "[Unknown]" or "via
    // Unknown".
    if (properties.device_type != DeviceType::unknown) {
        text += fmt::format(" [{}]", display_name(properties.device_type));
    }
    if (properties.interface_type != InterfaceType::unknown) {
        text += fmt::format(" via {}", display_name(properties.interface_type));
    }
    return text;
}

std::string errors::backend_specific(std::string_view description) {
    return fmt::format("A backend-specific error has occurred: {}", description);
}

// The queries run one after another, so if devices change in between, a default need not appear
// among the endpoints.
Result<DeviceSnapshot> AudioDevices::snapshot() {
    DeviceSnapshot snap;
    snap.default_capture = default_endpoint(Direction::capture);
    snap.default_render = default_endpoint(Direction::render);
    // Only this step can end the snapshot with an error; the defaults are stored as
    // default_endpoint returned them.
    snap.endpoints = ORL_TRY(list_active_endpoints());
    return snap;
}

std::shared_ptr<AudioDevices> audio_devices(const AppHandle& app) {
    // An AudioDevices registered among the application's states takes precedence, and the system's
    // own is requested only when there is none.
    if (std::shared_ptr<AudioDevices> managed = app.states().get<AudioDevices>()) return managed;
    return system_audio_devices();
}

}  // namespace orlavinth::platform::audio
