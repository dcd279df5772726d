// get_audio_devices and the start of start_record against a scripted device layer; the small parsers they use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "audio/audio_chunk.hpp"
#include "audio/audio_device_list.hpp"
#include "audio/ffmpeg.hpp"
#include "base/float_text.hpp"
#include "cmd/audio.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"
#include "unit/audio/fake_audio_devices.hpp"

namespace orlavinth::cmd::audio {
namespace {

using test::FakeAudioDevices;
namespace pa = platform::audio;

// Runs commands through an Invoker whose state holds the fake device layer. A test sets the fake's
// devices, defaults and errors before or between calls, and the command works on that same object.
// Members are destroyed in reverse order, so the temporary directory outlives the app and the
// devices.
class AudioCommands : public ::testing::Test {
protected:
    // TMPDIR is set before a test body runs a command, so temporary files placed by that variable
    // land in the fixture's own directory.
    void SetUp() override {
        ::setenv("TMPDIR", m_dir.path().c_str(), 1);
        // Registered as the AudioDevices interface, not as the fake's own type. The test keeps its
        // pointer so that it can change the script later.
        m_app.states().manage<pa::AudioDevices>(m_devices);
    }

    test::Answer invoke(std::string_view name, const Json& args = Json::object()) {
        return m_app.call(std::string(name), args);
    }

    // Builds one entry of the devices argument. The id is the endpoint's position in the
    // enumeration written as text, not its key such as "mic".
    static Json device(bool is_input, std::string id, std::string name = "dev") {
        return {{"isDefault", false}, {"isInput", is_input}, {"id", std::move(id)}, {"name", std::move(name)}};
    }

    test::TempDir m_dir;
    std::shared_ptr<FakeAudioDevices> m_devices = std::make_shared<FakeAudioDevices>();
    test::Invoker m_app;
};

// An endpoint without a name is left out of the reply but still uses up its position: "nameless"
// sits at 2, so "twin" is reported with id 3. start_record looks devices up by these positions, so
// numbering only the listed ones would select the wrong device.
TEST_F(AudioCommands, ListsEveryDescribableEndpointAtItsEnumerationPosition) {
    m_devices->devices = {
        FakeAudioDevices::device(pa::Direction::capture, "mic", "Mic"),
        FakeAudioDevices::device(pa::Direction::render, "speakers", "Speakers"),
        FakeAudioDevices::device(pa::Direction::capture, "nameless", std::nullopt),
        FakeAudioDevices::device(pa::Direction::render, "twin", "Mic"),  // same text as the default capture
    };
    // Defaults are recognised by their name text. The default capture is called Mic, so the render
    // endpoint "twin", also called Mic, is marked as default although no default render endpoint
    // is set.
    m_devices->default_capture = 0;
    m_devices->default_render = std::nullopt;

    const test::Answer reply = invoke("get_audio_devices");
    ASSERT_TRUE(reply.ok) << reply.value.dump();
    EXPECT_EQ(reply.value.dump(), R"([{"isDefault":true,"isInput":true,"id":"0","name":"Mic"},)"
                                  R"({"isDefault":false,"isInput":false,"id":"1","name":"Speakers"},)"
                                  R"({"isDefault":true,"isInput":false,"id":"3","name":"Mic"}])");

    // Only the render side has a default now.
    m_devices->default_capture = std::nullopt;
    // The devices stay the same and only the defaults change, so the second reply shows that they
    // are looked up afresh on each call. Speakers, with id 1, must be the one entry marked.
    m_devices->default_render = 1;
    const test::Answer second = invoke("get_audio_devices");
    ASSERT_TRUE(second.ok);
    for (const Json& d : second.value) EXPECT_EQ(d["isDefault"].get<bool>(), d["id"] == "1") << d.dump();

    // A failed listing fails the whole command, and the error text reaches the caller as a plain
    // string.
    m_devices->list_error = std::string(pa::errors::backend_specific("Connection refused"));
    const test::Answer failed = invoke("get_audio_devices");
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.value, "A backend-specific error has occurred: Connection refused");
}

// The message tells which step failed: parsing the id, finding the position, getting the format
// for the requested direction, or accepting the sample format.
TEST_F(AudioCommands, StartRecordRefusesDevicesItCannotOpenWithTheirMessages) {
    // The ids in the cases below are positions in this list: 0 is mic, 1 out, 2 u8, 3 i24 and 4
    // gone. The last has no stream format, so asking for its config fails.
    m_devices->devices = {
        FakeAudioDevices::device(pa::Direction::capture, "mic", "Mic",
                                 pa::StreamFormat{1, 48000, pa::SampleFormat::f32}),
        FakeAudioDevices::device(pa::Direction::render, "out", "Out",
                                 pa::StreamFormat{2, 48000, pa::SampleFormat::i16}),
        FakeAudioDevices::device(pa::Direction::capture, "u8", "U8", pa::StreamFormat{1, 8000, pa::SampleFormat::u8}),
        FakeAudioDevices::device(pa::Direction::capture, "i24", "I24",
                                 pa::StreamFormat{1, 8000, pa::SampleFormat::i24}),
        FakeAudioDevices::device(pa::Direction::capture, "gone", "Gone", std::nullopt),
    };
    // "+9" parses as 9, so it fails at the lookup and not in the parser, while
    // 18446744073709551616 is one past the largest 64-bit value and does not parse. The isInput
    // flag decides which config is asked for, so a wrong flag appears as a config failure.
    const struct {
        std::string name;
        Json devices;
        std::string message;
    } cases[] = {
        {"not a number", Json::array({device(true, "abc")}), "Failed to parse device ID"},
        {"negative", Json::array({device(true, "-1")}), "Failed to parse device ID"},
        {"too large for 64 bits", Json::array({device(true, "18446744073709551616")}), "Failed to parse device ID"},
        {"no such position", Json::array({device(true, "+9")}), "Failed to get device by ID"},
        {"input flag on a render endpoint", Json::array({device(true, "1")}), "Failed to get default input config"},
        {"output flag on a capture endpoint", Json::array({device(false, "0")}), "Failed to get default output config"},
        {"format query fails", Json::array({device(true, "4")}), "Failed to get default input config"},
        {"unsigned 8-bit", Json::array({device(true, "2")}), "Unsupported sample format 'u8'"},
        {"24-bit", Json::array({device(true, "3")}), "Unsupported sample format 'i24'"},
        {"second device fails", Json::array({device(true, "0"), device(true, "7")}), "Failed to get device by ID"},
        {"empty list", Json::array(), "No audio device to record"},
    };
    // The rows share one app and one fake, so a refused start must leave nothing behind that would
    // change the next row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::Answer reply = invoke("start_record", {{"devices", c.devices}, {"storeInDocuments", false}});
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.value, c.message);
    }
    // Checked after all the rows: a listener left by a refused start would still react to a later
    // stop_record event.
    EXPECT_EQ(m_app.events().listener_count("stop_record"), 0U);
    // The one stream opened for "second device fails" was dropped with the failed start.
    for (const auto& [key, stream] : m_devices->streams()) EXPECT_TRUE(stream->dropped()) << key;

    // Device 0 has a format that is accepted, so this failure comes from opening its stream. The
    // open error is still set when the list error is added below, and the list error is the one
    // returned because listing comes before opening.
    m_devices->open_error = std::string(pa::errors::config_unsupported);
    const test::Answer refused =
        invoke("start_record", {{"devices", Json::array({device(true, "0")})}, {"storeInDocuments", false}});
    EXPECT_EQ(refused.value, pa::errors::config_unsupported);
    m_devices->list_error = "enumeration failed";
    EXPECT_EQ(
        invoke("start_record", {{"devices", Json::array({device(true, "0")})}, {"storeInDocuments", false}}).value,
        "enumeration failed");
}

// The command answers null as soon as recording has begun, with the stream still running and a
// listener in place for the stop event. The id "+0" also shows that a leading plus is accepted on
// the way in.
TEST_F(AudioCommands, AStartedRecordingRunsItsStreamsAndWaitsForStopRecord) {
    m_devices->devices = {FakeAudioDevices::device(pa::Direction::render, "out", "Out",
                                                   pa::StreamFormat{2, 48000, pa::SampleFormat::f32})};
    const test::Answer reply =
        invoke("start_record", {{"devices", Json::array({device(false, "+0")})}, {"storeInDocuments", false}});
    ASSERT_TRUE(reply.ok) << reply.value.dump();
    EXPECT_TRUE(reply.value.is_null());
    // The count is asserted, not just expected, because the next line indexes the first stream.
    ASSERT_EQ(m_devices->streams().size(), 1U);
    EXPECT_TRUE(m_devices->streams()[0].second->running());
    EXPECT_EQ(m_app.events().listener_count("stop_record"), 1U);
}

TEST(AudioDeviceRecord, ReadsFromAnObjectOrAnArrayInFieldOrder) {
    const Json object = {{"isDefault", true}, {"isInput", false}, {"id", "3"}, {"name", "Speakers"}, {"extra", 1}};
    const Json array = Json::array({true, false, "3", "Speakers"});
    for (const Json& j : {object, array}) {
        Result<AudioDevice> d = JsonRead<AudioDevice>::read(j);
        ASSERT_TRUE(d.ok()) << d.error().message();
        EXPECT_TRUE(d->is_default);
        EXPECT_FALSE(d->is_input);
        EXPECT_EQ(d->id, "3");
        EXPECT_EQ(d->name, "Speakers");
    }
    // Dropping one key from an object that otherwise reads well shows that name is required and
    // has no default.
    Json nameless = object;
    nameless.erase("name");
    Result<AudioDevice> missing = JsonRead<AudioDevice>::read(nameless);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "missing field `name`");
}

// An id is a run of decimal digits with at most one leading plus, and its value must fit in 64
// bits. Leading zeros are allowed, so "007" gives 7. Spaces, a minus, a second plus or a fraction
// give no value.
TEST(AudioParsers, DeviceIds) {
    const struct {
        std::string text;
        // Empty means that the text is refused, which must stay distinct from 0, a valid position.
        std::optional<std::uint64_t> value;
    } cases[] = {
        {"0", 0},    {"+12", 12},
        {"007", 7},  {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
        {"", {}},    {"+", {}},
        {"-1", {}},  {"1.0", {}},
        {" 1", {}},  {"18446744073709551616", {}},
        {"++1", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(orlavinth::audio::parse_device_id(c.text), c.value) << c.text;
}

// In the plain style a whole value gets no .0 and these rows use no exponent, so 1e20 is written
// with all its zeros. Digits are chosen at float precision: 0.1F gives 0.1, not the longer decimal
// it would need as a double.
TEST(AudioParsers, FloatsPrintAsTheShortestDecimalThatReadsBack) {
    const struct {
        float value;
        std::string text;
    } cases[] = {
        {2.0F, "2"},
        {2.5F, "2.5"},
        {0.1F, "0.1"},
        {-3.0F, "-3"},
        {123.456F, "123.456"},
        {1e-7F, "0.0000001"},
        {1e20F, "100000000000000000000"},
        {16777216.0F, "16777216"},
        {0.0F, "0"},
        {-0.0F, "-0"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {std::nanf(""), "NaN"},
    };
    // Comparing texts lets the NaN row work, since NaN is not equal to itself, and tells -0 from
    // 0, which compare equal as numbers.
    for (const auto& c : cases) EXPECT_EQ(shortest_float_text(c.value, FloatStyle::plain), c.text);
}

// Only the last extension is removed, so "a.b.mp3" keeps "a.b". When the path gives no usable
// stem, as with an empty path, ".." or bytes that are not valid UTF-8, "audio" takes its place.
// The unique part is passed in, which keeps the result predictable.
TEST(AudioParsers, DecodeTemporariesAreNamedAfterTheInputsStem) {
    // Too long on purpose. The prefix takes 14 bytes and "_Ab12Cd.wav" takes 11, so 255 - 25
    // leaves 230 bytes for the stem.
    const std::string long_stem(300, 'a');
    const struct {
        std::string input;
        std::string name;
    } cases[] = {
        {"/media/talk.mp3", "orlavinth_asr_talk_Ab12Cd.wav"},
        {"a.b.mp3", "orlavinth_asr_a.b_Ab12Cd.wav"},
        {"/media/-lead", "orlavinth_asr_-lead_Ab12Cd.wav"},
        {"/media/..", "orlavinth_asr_audio_Ab12Cd.wav"},
        {"", "orlavinth_asr_audio_Ab12Cd.wav"},
        {"/media/\xff\xfe.wav", "orlavinth_asr_audio_Ab12Cd.wav"},
        // Kept within a file name's 255 bytes.
        {"/media/" + long_stem + ".wav", "orlavinth_asr_" + std::string(230, 'a') + "_Ab12Cd.wav"},
    };
    for (const auto& c : cases) EXPECT_EQ(orlavinth::audio::asr_temp_file_name(c.input, "Ab12Cd"), c.name) << c.input;
}

// The index is seconds times rate with the fraction cut off: 0.99999 * 16000 is about 15999.84 and
// gives 15999. Negative times and NaN give 0, and values too large give the maximum index. C++
// leaves converting such floats to an integer undefined, so the limits must be applied before the
// conversion.
TEST(AudioParsers, TimesBecomeSampleIndicesByTruncationWithSaturation) {
    const struct {
        float seconds;
        std::size_t index;
    } cases[] = {
        {0.0F, 0},
        {1.0F, 16000},
        {0.99999F, 15999},
        {-2.0F, 0},
        {std::nanf(""), 0},
        {1e30F, std::numeric_limits<std::size_t>::max()},
        {std::numeric_limits<float>::infinity(), std::numeric_limits<std::size_t>::max()},
    };
    for (const auto& c : cases) EXPECT_EQ(orlavinth::audio::sample_index(c.seconds, 16000.0F), c.index) << c.seconds;
}

}  // namespace
}  // namespace orlavinth::cmd::audio
