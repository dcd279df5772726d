// The PulseAudio backend against the test desktop's private daemon: its null sink "test_sink", plus a virtual
// microphone on the sink's monitor and a second sink that each test loads and unloads.
#include <gtest/gtest.h>

#include <mutex>

#include "app_env/paths.hpp"
#include "cmd/audio.hpp"
#include "integration/audio/audio_test_util.hpp"
#include "platform/audio_devices.hpp"
#include "support/child_process.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"
#include "unit/audio/fake_audio_devices.hpp"

namespace orlavinth::platform::audio {
namespace {

namespace fs = std::filesystem;

// Drives a live PulseAudio server with pactl and paplay and checks what the device layer and the
// recording commands make of it. The fixture hangs a virtual microphone on the monitor of
// test_sink, so one tone played into that sink reaches both the microphone and the loopback. The
// tests list the endpoints, capture the loopback directly, and record both sources through a
// command and events. pactl() trims the end of the output, which lets the module numbers printed
// on loading be passed back for unloading.
std::string pactl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/pactl"};
    argv.insert(argv.end(), args.begin(), args.end());
    const test::ChildResult r = test::run_child(argv);
    EXPECT_TRUE(r.succeeded()) << "pactl " << args.front() << ": " << r.err;
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

class Pulse : public ::testing::Test {
protected:
    void SetUp() override {
        // A failure here skips the test body but not TearDown, which then finds no modules to
        // unload.
        ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run inside tests/harness/desktop-session";
        m_modules.push_back(pactl({"load-module", "module-remap-source", "master=test_sink.monitor",
                                   "source_name=test_mic", "source_properties=device.description=Test-Mic"}));
        // The rate of 44100 differs from the microphone's 48000, so the format checks can tell
        // whether the right device was asked.
        m_modules.push_back(pactl({"load-module", "module-null-sink", "sink_name=other_sink", "rate=44100",
                                   "sink_properties=device.description=Other-Sink"}));
        // Defaults belong to the server and outlast a test, and one test moves the default sink,
        // so both are set anew each time.
        pactl({"set-default-source", "test_mic"});
        pactl({"set-default-sink", "test_sink"});
        fs::create_directories(m_dir / "tmp");
        test::write_sine_wav(m_tone, {2, 48000, 16, orlavinth::audio::SampleKind::integer}, 440.0, 1.0);
    }
    void TearDown() override {
        // Modules are unloaded in the reverse order of loading.
        for (auto it = m_modules.rbegin(); it != m_modules.rend(); ++it) pactl({"unload-module", *it});
    }

    test::Answer invoke(std::string_view name, const Json& args = Json::object()) {
        return m_app.call(std::string(name), args);
    }

    // run_ok waits for paplay to end, so callers may stop a capture as soon as this returns.
    void play_tone() { test::run_ok({"/usr/bin/paplay", "-d", "test_sink", m_tone.string()}); }

    // Lists the devices afresh on each call. An unknown key marks the test as failed but does not
    // stop it; the caller goes on with an empty Endpoint.
    Endpoint endpoint(const std::string& key) {
        Result<std::vector<Endpoint>> all = system_audio_devices()->list_active_endpoints();
        EXPECT_TRUE(all.ok());
        for (const Endpoint& e : *all)
            if (e.key == key) return e;
        ADD_FAILURE() << "no endpoint " << key;
        return {};
    }

    std::vector<std::string> m_modules;
    test::TempDir m_dir;
    fs::path m_tone = m_dir / "tone.wav";
    test::ScopedEnv m_tmpdir{"TMPDIR", (m_dir / "tmp").string()};
    test::Invoker m_app;  // no managed device layer: the system one serves
    // Refers to the events inside m_app and therefore has to be declared after it.
    test::RecordingEvents& m_events = m_app.events();
};

TEST_F(Pulse, ListsCaptureSourcesThenSinksWithTheirDefaults) {
    const test::Answer reply = invoke("get_audio_devices");
    ASSERT_TRUE(reply.ok) << reply.value.dump();
    // The sinks' monitors are no capture endpoints; the virtual microphone is.
    EXPECT_EQ(reply.value.dump(), R"([{"isDefault":true,"isInput":true,"id":"0","name":"Test-Mic via Virtual"},)"
                                  R"({"isDefault":true,"isInput":false,"id":"1","name":"Test-Sink via Virtual"},)"
                                  R"({"isDefault":false,"isInput":false,"id":"2","name":"Other-Sink via Virtual"}])");

    // Only the default flags move; the order of the sinks stays as it was.
    pactl({"set-default-sink", "other_sink"});
    const test::Answer moved = invoke("get_audio_devices");
    ASSERT_TRUE(moved.ok);
    EXPECT_FALSE(moved.value[1]["isDefault"].get<bool>());
    EXPECT_TRUE(moved.value[2]["isDefault"].get<bool>());

    auto devices = system_audio_devices();
    EXPECT_EQ(*devices->capture_format(endpoint("test_mic")), (StreamFormat{2, 48000, SampleFormat::i16}));
    EXPECT_EQ(*devices->render_format(endpoint("other_sink")), (StreamFormat{2, 44100, SampleFormat::i16}));
    // A sink has no capture format of its own; its loopback is opened with the render format, as
    // the next test does.
    Result<StreamFormat> wrong = devices->capture_format(endpoint("test_sink"));
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error().message(), errors::stream_type_unsupported);
}

TEST_F(Pulse, LoopbackOfTheSinkCapturesWhatItPlays) {
    auto devices = system_audio_devices();
    const Endpoint sink = endpoint("test_sink");
    const StreamFormat format = *devices->render_format(sink);
    // The callback below reads the blocks as 16-bit integers, so any other format must stop the
    // test here.
    ASSERT_EQ(format.sample_format, SampleFormat::i16);

    // The callbacks can run on another thread, so the mutex guards both vectors. All three are
    // declared before the stream so that they outlive it, even when an assertion leaves the test
    // early.
    std::mutex mutex;
    std::vector<float> left;
    std::vector<std::string> stream_errors;
    Result<std::unique_ptr<InputStream>> stream = devices->open_input_stream(
        sink, {format.channels, format.sample_rate, std::nullopt}, format.sample_format,
        [&](const SampleBlock& block) {
            const std::lock_guard lock(mutex);
            const auto samples = block.samples<std::int16_t>();
            // Steps by the channel count to keep the first channel only; dividing by 32768 maps
            // the integers to -1 up to just below 1.
            for (std::size_t i = 0; i < samples.size(); i += block.channels) left.push_back(samples[i] / 32768.0F);
        },
        [&](const Error& e) {
            const std::lock_guard lock(mutex);
            stream_errors.push_back(e.message());
        });
    ASSERT_TRUE(stream.ok()) << stream.error().message();
    {
        const std::lock_guard lock(mutex);
        EXPECT_TRUE(left.empty());  // created paused
    }
    ASSERT_TRUE((*stream)->set_running(StreamState::running).ok());
    play_tone();
    ASSERT_TRUE((*stream)->set_running(StreamState::paused).ok());
    stream->reset();  // no callback after this

    const std::lock_guard lock(mutex);
    EXPECT_TRUE(stream_errors.empty()) << stream_errors.front();
    // The tone lasts one second; half of it is enough, which leaves room for the start and end of
    // the stream.
    EXPECT_GT(left.size(), format.sample_rate / 2);
    EXPECT_GT(test::rms(left), 0.1);
    EXPECT_GT(test::tone_level(left, format.sample_rate, 440.0), 0.2);
    EXPECT_LT(test::tone_level(left, format.sample_rate, 1000.0), 0.02);
}

TEST_F(Pulse, RecordingTheMicrophoneAndTheLoopbackGivesOneRecFileOfThePlayedSound) {
    const test::Answer listed = invoke("get_audio_devices");
    ASSERT_TRUE(listed.ok);
    // The listed entries are handed back unchanged, so the command gets the devices in the form in
    // which it reported them.
    const Json chosen = Json::array({listed.value[0], listed.value[1]});  // Test-Mic, Test-Sink
    const test::Answer started = invoke("start_record", {{"devices", chosen}, {"storeInDocuments", false}});
    ASSERT_TRUE(started.ok) << started.value.dump();
    play_tone();
    // Recording is stopped by an event, not by a command, and its result comes back as an event as
    // well.
    m_events.raise("stop_record");
    const auto finished = m_events.wait_for("record_finish", 1);
    // Asserted because the next line takes the first element.
    ASSERT_EQ(finished.size(), 1U);
    const Json& payload = finished[0].payload;
    ASSERT_TRUE(payload["path"].is_string()) << payload;

    const fs::path rec = payload["path"].get<std::string>();
    EXPECT_EQ(rec.parent_path(), app_env::day_temp_folder());
    EXPECT_TRUE(test::is_recording_name(rec.filename().string())) << rec;
    const test::WavContent content = test::read_wav(rec);
    // Two sources, one of them stereo at 48000 Hz, end up in a single mono file at 16000 Hz.
    EXPECT_EQ(content.spec, (orlavinth::audio::WavSpec{1, 16000, 16, orlavinth::audio::SampleKind::integer}));
    // More than half a second of the one-second tone.
    EXPECT_GT(content.samples.size(), 8000U);
    // Both sources carry the same tone, so 440 Hz must be present in the mix and 1000 Hz nearly
    // absent.
    EXPECT_GT(test::tone_level(content.samples, 16000, 440.0), 0.1);
    EXPECT_LT(test::tone_level(content.samples, 16000, 1000.0), 0.02);
}

}  // namespace
}  // namespace orlavinth::platform::audio
