// Live sessions against the test desktop's PulseAudio: espeak-ng speech played into the null sink reaches a
// virtual microphone on its monitor; the sidecar path runs the real nolt with a generated Whisper model, the
// in-process path a generated WeNet-shaped model.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/process.hpp"
#include "base/text_trim.hpp"
#include "engines/engine_test_support.hpp"
#include "engines/model_folders.hpp"
#include "fixtures/whisper/tiny_whisper.hpp"
#include "integration/audio/audio_test_util.hpp"
#include "live/live_state.hpp"
#include "sidecar_client/nolt_state.hpp"
#include "sidecar_client/sidecar_state.hpp"
#include "support/child_process.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::test {
namespace {

namespace fs = std::filesystem;
using platform::Json;

// Runs pactl with an argument vector, so no shell quoting applies. Trailing newlines and spaces
// are cut, which turns output such as "23" plus a newline from load-module into the bare index
// that unload-module takes. A failed run is reported as a non-fatal failure and the caller goes on
// with whatever was printed. The arguments must not be empty, since the failure text reads the
// first one.
std::string pactl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/pactl"};
    argv.insert(argv.end(), args.begin(), args.end());
    const ChildResult r = run_child(argv);
    EXPECT_TRUE(r.succeeded()) << "pactl " << args.front() << ": " << r.err;
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// A test puts its model in place, starts a session, plays speech into the sink, waits for events
// and stops. The saved file is looked at last, because its path arrives with the event that ends
// the session.
class LiveDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT leaves SetUp here. gtest then skips the test body but still runs
        // TearDown, which therefore has to cope with an empty module index.
        ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run inside tests/harness/desktop-session";
        // The remapped source records the monitor of test_sink, so whatever is played into that
        // sink arrives at Test-Mic as if it were spoken. The printed module index is kept for
        // unloading.
        m_mic_module = pactl({"load-module", "module-remap-source", "master=test_sink.monitor", "source_name=test_mic",
                              "source_properties=device.description=Test-Mic"});
        run_ok({"/usr/bin/espeak-ng", "-w", m_speech.string(), "Hello there, this is a live transcription test."});
        // The fixture keeps shared pointers to the states it hands over: load_whisper fills the
        // same NoltState that the commands work on, and TearDown asks the LiveState whether a
        // session is still running.
        m_app.states().manage(m_nolt);
        m_app.states().manage(m_live);
    }
    void TearDown() override {
        // A test left early by a failed ASSERT can still have its session running. It is stopped
        // before the module goes, because a source unloaded under a running session ends that
        // session with an error.
        if (m_live->lock()->active->load()) {
            (void)m_app.call("stop_live_transcription");
            m_events.wait_for("live_session_ended", m_events.count("live_session_ended") + 1);
        }
        // The index is empty after an early exit from SetUp and after the test that unloads the
        // microphone itself.
        if (!m_mic_module.empty()) pactl({"unload-module", m_mic_module});
        sidecar_client::release_models(*m_nolt);
    }

    // The device record of the endpoint the front end lists under this name.
    Json listed(const std::string& name) {
        // The complete record is returned, not just its name, because the start command takes it
        // as its device argument. Names are compared exactly. Without a match the test is marked
        // as failed and the caller gets a null value.
        const Answer devices = m_app.call("get_audio_devices");
        EXPECT_TRUE(devices.ok) << devices;
        for (const Json& d : devices.value)
            if (d["name"] == name) return d;
        ADD_FAILURE() << "no device " << name << " in " << devices.value.dump();
        return Json();
    }

    // Needed before a session on the sidecar path: it writes the generated model, spawns the real
    // nolt and loads the model into m_nolt. The ASSERTs leave only this helper, so a failed load
    // is recorded while the calling test carries on to its next line.
    void load_whisper() {
        const fs::path model = m_dir / "ggml-test.bin";
        ASSERT_TRUE(write_tiny_whisper(model).ok());
        const sidecar_client::SidecarDeps deps{
            [&] {
                // Spawning is passed in as a function that load_model can call. TMPDIR points into
                // the test's own folder, so temporary files that follow this variable are removed
                // along with it.
                return sidecar_client::spawn_nolt(
                    fs::path(test_env("ORLAVINTH_BIN_DIR")) / "nolt", process::find_in_path("ffmpeg"), std::nullopt,
                    {.ready_timeout = std::chrono::seconds(30), .extra_env = {{"TMPDIR", m_dir.path().string()}}});
            },
            sidecar_client::real_sleeper()};
        auto loaded = sidecar_client::load_model(*m_nolt, model.string(), 0, deps);
        ASSERT_TRUE(loaded.ok()) << loaded.error().chain();
    }

    // Starts a session on the virtual microphone with 1 s windows taken every 0.5 s, and the `more` options.
    Answer start_on_mic(const Json& more) {
        Json args = {{"device", listed("Test-Mic via Virtual")},
                     {"translate", false},
                     {"passWindowSec", 1.0},
                     {"updateIntervalMs", 500}};
        // Keys in `more` replace defaults of the same name and other keys are added: {"lang":
        // "en"} leaves the four defaults as they are, while {"passWindowSec": 2.0} would change
        // the window.
        args.update(more);
        return m_app.call("start_live_transcription", args);
    }

    // The generated WeNet-shaped model where the engine looks for it; its folder.
    fs::path use_wenet() {
        // The returned folder lets a test change the model's files, which has to happen before the
        // session starts.
        const fs::path models = m_dir / "models";
        EXPECT_TRUE(write_models(models, {"wenet_ctc=" + std::string(engines::wenet_folder)}));
        use_models_folder(models);
        return models / engines::wenet_folder;
    }

    // Blocks until playback is over, so on return the speech has gone through the sink. A test
    // that must act during the speech calls this from another thread.
    void play_speech() { run_ok({"/usr/bin/paplay", "-d", "test_sink", m_speech.string()}); }

    double speech_seconds() {
        const WavContent speech = read_wav(m_speech);
        // The sample count covers the channels together, hence the division by both channels and
        // rate: 88,200 samples in 2 channels at 22,050 Hz are 2 seconds. The cast keeps the
        // fraction.
        return static_cast<double>(speech.samples.size()) / speech.spec.channels / speech.spec.sample_rate;
    }

    // The saved session audio holds at least `seconds` of sound.
    void expect_session_audio(const Json& ended, double seconds) {
        ASSERT_TRUE(ended["wav_path"].is_string()) << ended;
        const WavContent saved = read_wav(ended["wav_path"].get<std::string>());
        const double length = static_cast<double>(saved.samples.size()) / saved.spec.channels / saved.spec.sample_rate;
        // A tenth may be missing at the edges of the recording: for 4 seconds of speech, 3.6 are
        // enough. There is no upper limit, as the quiet around the speech is recorded too.
        EXPECT_GE(length, seconds * 0.9);
        // Length alone would accept a file of zeros, so the level is checked as well.
        EXPECT_GT(rms(saved.samples), 0.01) << "the saved audio is silent";
    }

    Json stop_and_wait() {
        // The count is read before the stop, so an end event sent while the command is still
        // running is not missed. Counting from here also makes the helper work for a second
        // session in the same test.
        const std::size_t before = m_events.count("live_session_ended");
        EXPECT_TRUE(m_app.call("stop_live_transcription").ok);
        const auto ended = m_events.wait_for("live_session_ended", before + 1);
        EXPECT_EQ(ended.size(), before + 1);
        return ended.empty() ? Json() : ended.back().payload;
    }

    // The order of the members matters: m_speech is built from m_dir and m_events refers into
    // m_app. Destruction runs backwards, so the application goes before the folder that its files
    // are in.
    TempDir m_dir;
    fs::path m_speech = m_dir / "speech.wav";
    std::string m_mic_module;
    std::shared_ptr<sidecar_client::NoltState> m_nolt = std::make_shared<sidecar_client::NoltState>();
    std::shared_ptr<live::LiveState> m_live = std::make_shared<live::LiveState>();
    Invoker m_app;
    RecordingEvents& m_events = m_app.events();
};

TEST_F(LiveDesktop, MicrophoneSpeechOnTheSidecarPathGivesSegmentsAndTheSavedAudio) {
    load_whisper();
    const Answer started = start_on_mic({{"lang", "en"}, {"sessionTag", "mic"}});
    ASSERT_TRUE(started.ok) << started;
    play_speech();
    const auto segments = m_events.wait_for("live_segment", 1);
    ASSERT_FALSE(segments.empty());
    // The generated model gives a fixed text whatever it hears, so this checks the route from
    // microphone to event and not the quality of recognition. Both sides are trimmed before they
    // are compared.
    const std::string expected(trim_white_space(tiny_whisper_text({})));
    for (const auto& s : segments) {
        EXPECT_EQ(trim_white_space(s.payload["text"].get<std::string>()), expected);
        EXPECT_GE(s.payload["start"].get<double>(), 0.0);
        EXPECT_GT(s.payload["end"].get<double>(), s.payload["start"].get<double>());
    }
    const Json ended = stop_and_wait();
    EXPECT_EQ(ended["tag"], "mic");
    expect_session_audio(ended, speech_seconds());
    // Level events are sent alongside the segments; their number depends on timing, so one is
    // enough.
    EXPECT_TRUE(m_events.payloads("live_level").size() > 0);
}

TEST_F(LiveDesktop, MicrophoneSpeechOnTheInProcessPathGivesSegments) {
    use_wenet();
    const Answer started = start_on_mic({{"liveEngine", "wenet"}});
    ASSERT_TRUE(started.ok) << started;
    play_speech();
    const auto segments = m_events.wait_for("live_segment", 1);
    // When no segment came, the first live_error, if there is one, is printed as the likely
    // reason.
    ASSERT_FALSE(segments.empty()) << (m_events.payloads("live_error").empty()
                                           ? std::string()
                                           : m_events.payloads("live_error")[0].dump());
    EXPECT_EQ(segments[0].payload["text"], "Hello");
    // The segment spans exactly one window, the 1.0 second set as passWindowSec.
    EXPECT_DOUBLE_EQ(segments[0].payload["end"].get<double>() - segments[0].payload["start"].get<double>(), 1.0);
    EXPECT_TRUE(segments[0].payload["speaker"].is_null());
    expect_session_audio(stop_and_wait(), speech_seconds());
}

TEST_F(LiveDesktop, AModelWhoseTokensDoNotMatchItSaysSoOnceAndTheSessionKeepsItsAudio) {
    // The tokens.txt of another model: the token this model always picks is not in it.
    std::ofstream(use_wenet() / "tokens.txt", std::ios::trunc) << "<blank> 0\n<unk> 1\n";
    // Every chunk is decoded, and no silence is warned of.
    const Answer started = start_on_mic({{"liveEngine", "wenet"}, {"skipSilence", false}});
    ASSERT_TRUE(started.ok) << started;
    play_speech();
    const auto said = m_events.wait_for("live_error", 1);
    ASSERT_EQ(said.size(), 1U);
    // More speech, more chunks that cannot be decoded: nothing more is said.
    play_speech();
    const Json ended = stop_and_wait();
    const std::vector<Json> errors = m_events.payloads("live_error");
    // The second playback is over and the session has ended by now, so a repeated error would have
    // been counted.
    ASSERT_EQ(errors.size(), 1U) << Json(errors).dump();
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the text begins with this prefix.
    EXPECT_EQ(errors[0]["message"].get<std::string>().rfind("Transcription failed: ", 0), 0U) << errors[0];
    EXPECT_EQ(m_events.count("live_segment"), 0U);
    // Both playbacks must be in the file: the failed decoding costs the text but not the
    // recording.
    expect_session_audio(ended, 2 * speech_seconds());
}

TEST_F(LiveDesktop, TheStreamingPathGivesPartialsSegmentsAtEndpointsAndAFinalFlush) {
    const fs::path models = m_dir / "streaming-models";
    ASSERT_TRUE(write_models(models, {"lstm_transducer=sherpa-onnx-streaming-zipformer-en-2023-06-26"}));
    use_models_folder(models);
    const Answer started = m_app.call("start_live_transcription", {{"device", listed("Test-Mic via Virtual")},
                                                                   {"translate", false},
                                                                   {"streamingEngine", "zipformer"},
                                                                   {"sessionTag", "stream"}});
    ASSERT_TRUE(started.ok) << started;
    play_speech();
    // The quiet after the speech ends the utterance.
    const auto endpoint = m_events.wait_for("live_segment", 1);
    ASSERT_EQ(endpoint.size(), 1U) << (m_events.payloads("live_error").empty()
                                           ? std::string()
                                           : m_events.payloads("live_error")[0].dump());
    EXPECT_EQ(endpoint[0].payload["text"], "Hello");
    EXPECT_GE(endpoint[0].payload["start"].get<double>(), 0.0);
    EXPECT_GT(endpoint[0].payload["end"].get<double>(), endpoint[0].payload["start"].get<double>());

    // Speech cut off by the stop is flushed before the end: stop once the next utterance shows up as a partial.
    const std::size_t partials = m_events.count("live_partial");
    // The stop has to come while speech is still playing, and play_speech blocks, so it runs in a
    // thread of its own. That thread is joined after the stop, since destroying a joinable
    // std::thread ends the process.
    std::thread player([this] { play_speech(); });
    m_events.wait_for("live_partial", partials + 1);
    const Json ended = stop_and_wait();
    player.join();
    EXPECT_EQ(ended["tag"], "stream");
    // The three kinds of event are put into one list so that their order can be checked. A
    // sequence that passes is P:Hello, S:Hello, P:, P:Hello, S:Hello, P:, END.
    std::vector<std::string> seen;
    for (const auto& e : m_events.emitted()) {
        if (e.name == "live_partial") seen.push_back("P:" + e.payload["text"].get<std::string>());
        if (e.name == "live_segment") seen.push_back("S:" + e.payload["text"].get<std::string>());
        if (e.name == "live_session_ended") seen.push_back("END");
    }
    const auto first_segment = std::find(seen.begin(), seen.end(), "S:Hello");
    ASSERT_NE(first_segment, seen.end());
    // std::find returns the end of its range when nothing matches, and that end is the first
    // segment itself.
    EXPECT_NE(std::find(seen.begin(), first_segment, "P:Hello"), first_segment) << "a partial came first";
    EXPECT_EQ(*(first_segment + 1), "P:") << "the endpoint resets the partial";
    ASSERT_GE(seen.size(), 3U);
    std::string all;
    for (const auto& e : seen) all += e + " | ";
    // Only the beginning is compared, because the flushed utterance may hold more than one word by
    // the time of the stop.
    EXPECT_EQ(seen[seen.size() - 3].rfind("S:Hello", 0), 0U) << "the final flush: " << all;
    EXPECT_EQ(seen[seen.size() - 2], "P:");
    EXPECT_EQ(seen.back(), "END");
    expect_session_audio(ended, speech_seconds());
}

// With liveTranscribe off no model is needed. The microphone records the sink's monitor and the
// loopback side the sink itself, so one playback reaches both.
TEST_F(LiveDesktop, LoopbackAndMicrophoneTogetherSaveOneMergedFile) {
    const Answer started = m_app.call("start_live_transcription", {{"device", listed("Test-Mic via Virtual")},
                                                                   {"outputDevice", listed("Test-Sink via Virtual")},
                                                                   {"translate", false},
                                                                   {"liveTranscribe", false}});
    ASSERT_TRUE(started.ok) << started;
    play_speech();
    const Json ended = stop_and_wait();
    const fs::path wav = ended["wav_path"].get<std::string>();
    EXPECT_EQ(wav.filename().string().rfind("live_full_merged_", 0), 0U) << wav;
    expect_session_audio(ended, speech_seconds());
}

TEST_F(LiveDesktop, TheMicrophoneUnloadedMidSessionEndsItWithItsAudio) {
    const Answer started =
        m_app.call("start_live_transcription",
                   {{"device", listed("Test-Mic via Virtual")}, {"translate", false}, {"liveTranscribe", false}});
    ASSERT_TRUE(started.ok) << started;
    play_speech();
    pactl({"unload-module", m_mic_module});
    // Cleared so that TearDown does not unload the module a second time, which pactl would report
    // as a failure.
    m_mic_module.clear();
    // No stop was sent: losing the source ends the session by itself, with an error event and the
    // audio recorded so far.
    const auto ended = m_events.wait_for("live_session_ended", 1);
    ASSERT_EQ(ended.size(), 1U);
    ASSERT_FALSE(m_events.payloads("live_error").empty());
    EXPECT_EQ(m_events.payloads("live_error")[0]["message"].get<std::string>().rfind("Audio capture stopped: ", 0), 0U);
    expect_session_audio(ended[0].payload, speech_seconds());
    EXPECT_EQ(m_app.call("stop_live_transcription").value["code"], "not_active");
    // A new session starts at once on what is left.
    ASSERT_TRUE(
        m_app
            .call("start_live_transcription",
                  {{"outputDevice", listed("Test-Sink via Virtual")}, {"translate", false}, {"liveTranscribe", false}})
            .ok);
    // One end event is already counted here, so this waits for the second.
    stop_and_wait();
}

}  // namespace
}  // namespace orlavinth::test
