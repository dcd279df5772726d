// Endpoint descriptions, and how PulseAudio's facts about a device become them.
#include <gtest/gtest.h>

#include <pulse/def.h>

#include "platform/audio_devices.hpp"
#include "platform/linux/pulse_properties.hpp"

namespace orlavinth::platform::audio {
namespace {

// The first two fields are candidate names and the earlier one wins: "Speakers" is used although
// "Speakers (Realtek)" is also given. An empty string counts as missing, so the headset row falls
// through to "Friendly". An unknown type drops the bracketed part and an unknown interface drops
// the "via" part, each on its own.
TEST(EndpointLabel, NameThenTypeThenInterfaceLeavingOutUnknownParts) {
    const struct {
        EndpointProperties properties;
        std::string text;
    } cases[] = {
        {{"Microphone", std::nullopt, DeviceType::microphone, InterfaceType::usb}, "Microphone [Microphone] via USB"},
        {{"Speakers", "Speakers (Realtek)", DeviceType::speaker, InterfaceType::built_in},
         "Speakers [Speaker] via Built-in"},
        {{std::nullopt, "Friendly", DeviceType::unknown, InterfaceType::hdmi}, "Friendly via HDMI"},
        {{"", "Friendly", DeviceType::headset, InterfaceType::unknown}, "Friendly [Headset]"},
        {{"Line", std::nullopt, DeviceType::hearing_aid, InterfaceType::spdif}, "Line [Hearing Aid] via S/PDIF"},
    };
    for (const auto& c : cases) {
        // ASSERT_TRUE leaves the test on an error, so the dereference below is reached only with a
        // value.
        Result<std::string> text = describe_endpoint(c.properties);
        ASSERT_TRUE(text.ok());
        EXPECT_EQ(*text, c.text);
    }
    // A known type and interface do not make a label by themselves; with neither name the result
    // is an error rather than "[Speaker] via USB".
    Result<std::string> nameless =
        describe_endpoint({std::nullopt, std::nullopt, DeviceType::speaker, InterfaceType::usb});
    ASSERT_FALSE(nameless.ok());
    EXPECT_EQ(nameless.error().message(), "failed to retrieve device name");
}

TEST(EndpointLabel, PulseDevicesAreDescribedByFormFactorPortBusAndClass) {
    using pulse::DeviceFacts;
    // Builds one device from the facts that vary between rows. Facts without a parameter, such as
    // product_name, keep their defaults, and a row that leaves out the port arguments describes a
    // device without a known port.
    const auto facts = [](Direction direction, std::string description, std::string form, std::string bus,
                          std::string device_class, std::optional<std::uint32_t> port_type = std::nullopt,
                          std::string port_name = "") {
        DeviceFacts f;
        f.direction = direction;
        // The same server name everywhere, so it is easy to recognise when the fallback below
        // picks it.
        f.name = "device.name";
        f.description = std::move(description);
        f.form_factor = std::move(form);
        f.bus = std::move(bus);
        f.device_class = std::move(device_class);
        f.port_type = port_type;
        f.port_name = std::move(port_name);
        return f;
    };
    // The rows pin which fact wins when several disagree. A headphones port beats the "headset"
    // form factor, and an HDMI port beats the "pci" bus. With form factor "internal" and no port,
    // a capture device becomes a microphone. A port name starting with "iec958" is enough for
    // S/PDIF without a port type, and "abstract" or "filter" as class gives Virtual.
    const struct {
        DeviceFacts facts;
        std::string text;
    } cases[] = {
        {facts(Direction::render, "Test-Sink", "", "", "abstract"), "Test-Sink via Virtual"},
        {facts(Direction::capture, "Test-Mic", "", "", "filter"), "Test-Mic via Virtual"},
        {facts(Direction::render, "Built-in Audio Analog Stereo", "internal", "pci", "sound",
               PA_DEVICE_PORT_TYPE_SPEAKER, "analog-output-speaker"),
         "Built-in Audio Analog Stereo [Speaker] via Built-in"},
        {facts(Direction::capture, "Built-in Audio Analog Stereo", "internal", "pci", "sound"),
         "Built-in Audio Analog Stereo [Microphone] via Built-in"},
        {facts(Direction::render, "Built-in Audio Digital Stereo (HDMI)", "", "pci", "sound", PA_DEVICE_PORT_TYPE_HDMI,
               "hdmi-output-0"),
         "Built-in Audio Digital Stereo (HDMI) via HDMI"},
        {facts(Direction::render, "Digital Out", "", "pci", "sound", std::nullopt, "iec958-stereo-output"),
         "Digital Out via S/PDIF"},
        {facts(Direction::capture, "Yeti Stereo Microphone", "microphone", "usb", "sound"),
         "Yeti Stereo Microphone [Microphone] via USB"},
        {facts(Direction::render, "WH-1000XM4", "headset", "bluetooth", "sound", PA_DEVICE_PORT_TYPE_HEADPHONES),
         "WH-1000XM4 [Headphones] via Bluetooth"},
        {facts(Direction::capture, "Line In", "", "", "sound", PA_DEVICE_PORT_TYPE_LINE), "Line In via Line"},
        {facts(Direction::render, "Tunnel", "", "", "sound"), "Tunnel"},
    };
    for (const auto& c : cases) {
        // Labels a failure with the row's expected text, since the loop shares its assertions
        // between rows.
        SCOPED_TRACE(c.text);
        Result<std::string> text = describe_endpoint(pulse::endpoint_properties(c.facts));
        ASSERT_TRUE(text.ok());
        EXPECT_EQ(*text, c.text);
    }
    // Without a description the device's product name, else its server name, serves.
    DeviceFacts bare = facts(Direction::render, "", "", "", "");
    EXPECT_EQ(*describe_endpoint(pulse::endpoint_properties(bare)), "device.name");
    // The server name stays set, so the next check shows that the product name outranks it.
    bare.product_name = "Product";
    EXPECT_EQ(*describe_endpoint(pulse::endpoint_properties(bare)), "Product");
}

// The layer format carries no byte order, so both 16-bit variants become i16. 24-bit samples,
// packed or in 32-bit words, become f32, whose 24-bit significand holds them without loss. Mu-law
// expands to i16 because its decoded range does not fit in 8 bits.
TEST(EndpointLabel, PulseSampleSpecsMapToLayerFormats) {
    const struct {
        pa_sample_format_t pulse;
        SampleFormat layer;
    } cases[] = {
        {PA_SAMPLE_U8, SampleFormat::u8},         {PA_SAMPLE_S16LE, SampleFormat::i16},
        {PA_SAMPLE_S16BE, SampleFormat::i16},     {PA_SAMPLE_S32LE, SampleFormat::i32},
        {PA_SAMPLE_FLOAT32LE, SampleFormat::f32}, {PA_SAMPLE_S24LE, SampleFormat::f32},
        {PA_SAMPLE_S24_32LE, SampleFormat::f32},  {PA_SAMPLE_ULAW, SampleFormat::i16},
    };
    for (const auto& c : cases) {
        // The two structs order their fields differently: PulseAudio takes format, rate, channels,
        // while StreamFormat takes channels, rate, format.
        Result<StreamFormat> f = pulse::stream_format({c.pulse, 44100, 2});
        ASSERT_TRUE(f.ok());
        EXPECT_EQ(*f, (StreamFormat{2, 44100, c.layer}));
    }
    // An invalid format must give an error, not fall back to some default format.
    Result<StreamFormat> bad = pulse::stream_format({PA_SAMPLE_INVALID, 44100, 2});
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message(), errors::stream_type_unsupported);

    // Streams deliver only what the server can convert to exactly.
    EXPECT_EQ(pulse::pa_format_for(SampleFormat::f32), PA_SAMPLE_FLOAT32NE);
    EXPECT_EQ(pulse::pa_format_for(SampleFormat::i16), PA_SAMPLE_S16NE);
    // PulseAudio has no 64-bit or unsigned 24-bit sample format, so these yield no value instead
    // of a near match.
    EXPECT_FALSE(pulse::pa_format_for(SampleFormat::i64).has_value());
    EXPECT_FALSE(pulse::pa_format_for(SampleFormat::u24).has_value());
}

}  // namespace
}  // namespace orlavinth::platform::audio
