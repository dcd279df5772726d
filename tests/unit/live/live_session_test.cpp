// Whole live sessions over the scripted device layer: the start's refusals, one session at a time, the chunk
// loop on the sidecar path with a ticked clock, the silence warning, a device that stops, the level meter and
// the session audio, on disk while the session runs, past the WAV size limit and on a disk that fills.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>

#include <fmt/core.h>

#include "audio/ffmpeg.hpp"
#include "audio/wav.hpp"
#include "live/environment.hpp"
#include "live/live_state.hpp"
#include "live/recognizer_caches.hpp"
#include "live_test_support.hpp"
#include "sidecar_client/nolt_state.hpp"
#include "support/full_disk.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"
#include "support/wav_header.hpp"
#include "unit/audio/fake_audio_devices.hpp"

namespace orlavinth::test {
namespace {

namespace fs = std::filesystem;
namespace pa = platform::audio;
using platform::Json;

// One second of this format is 16000 samples or 32000 bytes; the sample counts and byte limits in
// the tests below are worked out from that.
constexpr pa::StreamFormat k_mic{1, 16000, pa::SampleFormat::i16};
// Interleaved stereo, so one second is 96000 floats and a block of 9600 floats lasts 0.1 s.
constexpr pa::StreamFormat k_speaker{2, 48000, pa::SampleFormat::f32};

// The id is the position in the list that SetUp fills, sent as text: 0 is the microphone, 1 the
// speaker, 2 the 8-bit microphone, 3 the endpoint without a format, and 4 is one past the end.
// Reordering that list changes what the tests open.
Json device(std::size_t id, bool input = true) {
    return {{"isDefault", false}, {"isInput", input}, {"id", std::to_string(id)}, {"name", "Device"}};
}

// Polls until `done` holds; the bound only keeps a fault from hanging the suite.
bool eventually(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        // The deadline is looked at only after `done` has said no, so the condition is tested at
        // least once, and a false return means it still failed after the time had run out.
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Wires the session commands to fakes that the tests steer: the device list, the clock, the ticks
// of the session loop and the sidecar's answers. The parts are shared pointers because the managed
// states and the environment's hooks use them from the session as well as from the test.
class LiveSession : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters, because the tests name a device by its index here. The last two
        // entries exist for the refusals: a sample format the session does not support, and an
        // endpoint that reports no format.
        m_devices->devices = {
            FakeAudioDevices::device(pa::Direction::capture, "mic", "Mic", k_mic),
            FakeAudioDevices::device(pa::Direction::render, "speaker", "Speaker", k_speaker),
            FakeAudioDevices::device(pa::Direction::capture, "u8mic", "Old",
                                     pa::StreamFormat{1, 8000, pa::SampleFormat::u8}),
            FakeAudioDevices::device(pa::Direction::capture, "gone", "Gone", std::nullopt),
        };
        // The explicit type registers the fake under the interface rather than under its own
        // class.
        m_app.states().manage<pa::AudioDevices>(m_devices);
        m_app.states().manage(std::make_shared<sidecar_client::NoltState>());
        m_app.states().manage(m_live);
        auto env = test_environment(m_dir.path(), m_now, m_ticker, m_sidecar);
        // Replaces the address lookup, so that a test can make the sidecar look stopped by
        // clearing `m_sidecar_runs`. The flag is read at each call and can therefore change
        // between two starts. The hook keeps `this`, one more reason why TearDown waits for a
        // running session to end.
        env->sidecar = [this](sidecar_client::NoltState&) -> std::optional<live::SidecarAddress> {
            if (!m_sidecar_runs) return std::nullopt;
            return live::SidecarAddress{http::Client(), "http://127.0.0.1:9"};
        };
        m_app.states().manage(env);
        // The same object the session reads, not a copy: a hook or limit that a test changes
        // through `m_env` applies to the sessions it starts afterwards.
        m_env = env;
    }
    void TearDown() override {
        // Comes first because a failed assertion can leave a test between hold_meter() and
        // release_meter(), with the meter asleep while the session below has to end.
        release_meter();
        // A session still running would outlive the test's objects.
        if (m_live->lock()->active->load()) {
            (void)m_app.call("stop_live_transcription");
            m_events.wait_for("live_session_ended", m_events.count("live_session_ended") + 1);
        }
    }

    // Takes the arguments by value so that it can add `translate` when the test did not give it; a
    // value given by the test is kept.
    Answer start(Json args) {
        if (!args.contains("translate")) args["translate"] = false;
        return m_app.call("start_live_transcription", args);
    }

    // Feeds 16-bit samples of one value to the microphone's stream.
    void feed_mic(double seconds, std::int16_t value) {
        // The count is seconds times 16000, so 0.5 s gives 8000 samples. It fits the microphone's
        // format only.
        const std::vector<std::int16_t> block(static_cast<std::size_t>(seconds * 16000), value);
        // In a helper a failed ASSERT leaves the helper alone and not the test, so the calling
        // test goes on after the failure is recorded.
        ASSERT_TRUE(stream("mic")->deliver(std::span<const std::int16_t>(block)));
    }
    // A sine with a peak of 8000 and 0.1 rad per sample, which is about 255 Hz at 16 kHz. It is
    // loud enough to count as speech next to the values the silence test uses. The phase starts at
    // 0 in each call, so two feeds do not join smoothly; tests that compare samples use numbered()
    // instead.
    void feed_tone(double seconds) {
        std::vector<std::int16_t> block(static_cast<std::size_t>(seconds * 16000));
        for (std::size_t i = 0; i < block.size(); ++i) {
            block[i] = static_cast<std::int16_t>(8000.0 * std::sin(static_cast<double>(i) * 0.1));
        }
        ASSERT_TRUE(stream("mic")->deliver(std::span<const std::int16_t>(block)));
    }
    // Gives the stream opened last for the key, because one test may run several sessions on the
    // same device. The result is null when that device was not opened, and the callers use it
    // without a check, so a start has to succeed first.
    std::shared_ptr<FakeStream> stream(const std::string& key) {
        std::shared_ptr<FakeStream> last;
        for (const auto& [k, s] : m_devices->streams())
            if (k == key) last = s;
        return last;
    }
    // True as well when no stream was opened, which is what a start refused before it reaches the
    // devices relies on.
    bool all_streams_dropped() const {
        for (const auto& [k, s] : m_devices->streams())
            if (!s->dropped()) return false;
        return true;
    }
    // Ticks until the sidecar has seen `count` requests. A chunk's task sends its segments before it is done, and
    // a tick while it finishes takes nothing: the audio waits in the ring for a later tick.
    bool tick_until_requests(std::size_t count) {
        // The request count is checked before each tick, so no further tick is spent once the
        // count is reached. The bound turns a session that stops asking into a failed expectation
        // instead of an endless loop.
        for (int i = 0; i < 5000 && m_sidecar->seen().size() < count; ++i) {
            if (!m_ticker->tick()) return false;
        }
        return m_sidecar->seen().size() >= count;
    }
    // The session clock counts nanoseconds: 4.5 becomes 4500000000. It stands still between calls,
    // which makes the segment times exact.
    void set_time(double seconds) { m_now->store(static_cast<std::int64_t>(seconds * 1e9)); }

    // After its next reading the level meter sleeps until release_meter().
    void hold_meter() {
        m_meter_held->store(true);
        // The hook holds its own reference to the flag, so it does not depend on the fixture. The
        // tests call hold_meter() before start(), so the hook is not swapped while a session is
        // using it. wait(true) blocks without polling until the flag has changed.
        m_env->sleep = [held = m_meter_held](std::chrono::milliseconds pause) {
            while (held->load()) held->wait(true);
            std::this_thread::sleep_for(pause);
        };
    }
    void release_meter() {
        // The store has to come before the notify: a sleeper that wakes and still reads true goes
        // back to sleep, and nothing would wake it again. Calling this with nothing held does no
        // harm.
        m_meter_held->store(false);
        m_meter_held->notify_all();
    }

    // Stops the session and returns the payload of its end.
    Json stop_and_wait() {
        // Counted before the stop is sent, so that an end emitted during the call still counts as
        // the new one and ends of earlier sessions in the same test do not.
        const std::size_t before = m_events.count("live_session_ended");
        const Answer stopped = m_app.call("stop_live_transcription");
        EXPECT_TRUE(stopped.ok) << stopped;
        const auto ended = m_events.wait_for("live_session_ended", before + 1);
        // Fails both when the end did not come in time and when more than one came.
        EXPECT_EQ(ended.size(), before + 1);
        m_ticker->ended();
        // wait_for hands back the events of that name from the beginning, so the last one belongs
        // to the session just stopped. Without an event the caller gets a null value.
        return ended.empty() ? Json() : ended.back().payload;
    }

    // Declared first and therefore destroyed last, after the members that may still use files in
    // the folder.
    TempDir m_dir;
    std::shared_ptr<FakeAudioDevices> m_devices = std::make_shared<FakeAudioDevices>();
    std::shared_ptr<live::LiveState> m_live = std::make_shared<live::LiveState>();
    std::shared_ptr<std::atomic<std::int64_t>> m_now = std::make_shared<std::atomic<std::int64_t>>(0);
    std::shared_ptr<Ticker> m_ticker = std::make_shared<Ticker>();
    std::shared_ptr<ScriptedSidecar> m_sidecar = std::make_shared<ScriptedSidecar>();
    std::shared_ptr<live::Environment> m_env;
    // Atomic because the sidecar hook reads it while a command is being handled and the test
    // writes it between starts.
    std::atomic<bool> m_sidecar_runs{true};
    std::shared_ptr<std::atomic<bool>> m_meter_held = std::make_shared<std::atomic<bool>>(false);
    Invoker m_app;
    // Refers into `m_app` and has to stay declared after it, since members are initialised in the
    // order of their declaration.
    RecordingEvents& m_events = m_app.events();
};

// Runs every refusal on one fixture without a cleanup in between, so a stream or an active flag
// left behind by one case shows in that case or in the accepted start at the end.
TEST_F(LiveSession, RefusedStartsSayWhyAndLeaveNothingRunning) {
    // The id rows fix how the text is parsed: a sign without digits, a minus sign and trailing
    // letters are refused, while "+2" is read as 2 and gets as far as the 8-bit microphone's
    // format. In the loopback row both ids are 0, so the microphone opens first and then fails as
    // an output, which leaves an open stream to give back.
    const struct {
        const char* name;
        Json args;
        std::string code;
        std::string message;
        // Only the last row sets it; that row passes no device either, which shows that the
        // sidecar is checked before the device.
        bool no_sidecar = false;
    } cases[] = {
        {"a minus sign",
         {{"device", {{"isDefault", false}, {"isInput", true}, {"id", "-0"}, {"name", "x"}}}},
         "invalid_device",
         "Failed to parse device ID"},
        {"a lone plus",
         {{"device", {{"isDefault", false}, {"isInput", true}, {"id", "+"}, {"name", "x"}}}},
         "invalid_device",
         "Failed to parse device ID"},
        {"a letter after the digits",
         {{"device", {{"isDefault", false}, {"isInput", true}, {"id", "1x"}, {"name", "x"}}}},
         "invalid_device",
         "Failed to parse device ID"},
        {"an output id",
         {{"outputDevice", {{"isDefault", false}, {"isInput", false}, {"id", ""}, {"name", "x"}}}},
         "invalid_device",
         "Failed to parse output device ID"},
        {"past the end", {{"device", device(4)}}, "device_not_found", "Audio device not found"},
        {"output past the end",
         {{"outputDevice", device(4, false)}},
         "device_not_found",
         "Output audio device not found"},
        {"a render endpoint as microphone",
         {{"device", device(1)}},
         "device_error",
         "Failed to get input config: " + std::string(pa::errors::stream_type_unsupported)},
        {"a format that cannot be read",
         {{"device", device(3)}},
         "device_error",
         "Failed to get input config: " + std::string(pa::errors::device_gone)},
        {"a plus sign before 2 opens the third endpoint",
         {{"device", {{"isDefault", false}, {"isInput", true}, {"id", "+2"}, {"name", "x"}}}},
         "internal_error",
         "Unsupported sample format 'u8'"},
        {"the loopback source fails after the microphone opened",
         {{"device", device(0)}, {"outputDevice", device(0, false)}},
         "device_error",
         "Failed to get output config: " + std::string(pa::errors::stream_type_unsupported)},
        {"no device",
         {{"liveTranscribe", false}},
         "no_device",
         "No audio device selected. Please select a microphone or speaker."},
        {"no sidecar comes before no device", Json::object(), "no_model", "Please load model first", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_sidecar_runs = !c.no_sidecar;
        const Answer reply = start(c.args);
        // Ends the test if a start is accepted by mistake: the session it started would turn the
        // following rows into "already_active" failures that hide the cause.
        ASSERT_FALSE(reply.ok);
        // Compares the whole answer, so an additional field fails the case just as a wrong text
        // does.
        EXPECT_EQ(reply.value, (Json{{"code", c.code}, {"message", c.message}}));
        EXPECT_TRUE(all_streams_dropped());
        EXPECT_FALSE(m_live->lock()->active->load());
    }
    // The last row left the sidecar switched off, and the starts below would otherwise be refused
    // for that before they reached the device errors.
    m_sidecar_runs = true;
    m_devices->list_error = "no server";
    EXPECT_EQ(start({{"device", device(0)}}).value["message"], "Failed to enumerate devices: no server");
    m_devices->list_error.reset();
    // Unlike the list error, which gets a prefix, the text of a failed open is passed on unchanged
    // under the general code.
    m_devices->open_error = "busy device";
    EXPECT_EQ(start({{"device", device(0)}}).value, (Json{{"code", "internal_error"}, {"message", "busy device"}}));
    m_devices->open_error.reset();

    // Nothing was left behind: a start is accepted at once.
    ASSERT_TRUE(start({{"device", device(0)}}).ok);
    EXPECT_TRUE(stream("mic")->running());
    stop_and_wait();
    EXPECT_TRUE(all_streams_dropped());
}

TEST_F(LiveSession, OneSessionAtATime) {
    EXPECT_EQ(m_app.call("stop_live_transcription").value,
              (Json{{"code", "not_active"}, {"message", "No live transcription session is running"}}));
    // Repeated because the two starts race, and a single round might happen to see only one order.
    // Each round also shows that the session before it released its devices and its active flag.
    for (int round = 0; round < 10; ++round) {
        // `translate` is given here because these calls go to the command directly and not through
        // the start() helper that fills it in.
        const Json args = {{"device", device(0)}, {"translate", false}};
        // Both commands are sent before either answer is awaited, so they can overlap inside the
        // session start.
        auto first = m_app.start("start_live_transcription", args);
        auto second = m_app.start("start_live_transcription", args);
        const Answer a = Invoker::wait(first);
        const Answer b = Invoker::wait(second);
        // Exactly one of the two has to win; two refusals are as wrong as two sessions.
        ASSERT_NE(a.ok, b.ok) << a << " / " << b;
        EXPECT_EQ((a.ok ? b : a).value["code"], "already_active");
        // Taken once both racing starts have answered, so a stream opened after this point can
        // only come from the third start.
        const std::size_t streams = m_devices->streams().size();
        EXPECT_EQ(start(args).value["code"], "already_active");
        EXPECT_EQ(m_devices->streams().size(), streams) << "a refused start opens no device";
        EXPECT_TRUE(m_app.call("stop_live_transcription").ok);
        // The events add up over the rounds: round 0 waits for one end, round 9 for ten. The next
        // start must not come before this end, or it could be refused as already active.
        m_events.wait_for("live_session_ended", static_cast<std::size_t>(round) + 1);
        EXPECT_TRUE(all_streams_dropped());
    }
    EXPECT_EQ(m_events.count("live_session_ended"), 10U);
}

// Follows one chunk from the ring to the sidecar and back as an event, then checks the session
// file. The script pairs a good segment with an error item, so the segment has to come out
// although the answer breaks afterwards.
TEST_F(LiveSession, SidecarChunksCarryTheCapturedAudioAndSegmentsComeOnTheSessionClock) {
    ASSERT_TRUE(start({{"device", device(0)}, {"passWindowSec", 1.0}, {"sessionTag", "rec-1"}}).ok);
    // Scripted before the first feed, so the answer is ready whenever the session asks.
    m_sidecar->push({{segment(1.2, 2.0, " hi", 1), sidecar_client::NoltItem(Error("broken chunk"))}, std::nullopt});

    // 6400 samples of a window of 16000.
    feed_tone(0.4);  // below half a window: stays in the ring
    ASSERT_TRUE(m_ticker->tick());
    EXPECT_TRUE(m_sidecar->seen().empty());
    feed_tone(0.6);
    // Set before the tick that takes the chunk, because the reading at the take is what is added
    // to the segment's times: 1.2 becomes 5.7 and 2.0 becomes 6.5. The earlier tick ran with the
    // clock at 0.
    set_time(4.5);
    ASSERT_TRUE(m_ticker->tick());
    const auto segments = m_events.wait_for("live_segment", 1);
    ASSERT_EQ(segments.size(), 1U);
    EXPECT_EQ(segments[0].payload["text"], " hi");
    EXPECT_DOUBLE_EQ(segments[0].payload["start"].get<double>(), 1.2 + 4.5);
    EXPECT_DOUBLE_EQ(segments[0].payload["end"].get<double>(), 6.5);
    EXPECT_EQ(segments[0].payload["speaker"], 1);
    const auto seen = m_sidecar->seen();
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].samples.size(), 16000U);  // both feeds, taken whole
    EXPECT_EQ(seen[0].options.temperature, 0.0F);
    // A search that may only match at position 0, so 0 means that the name starts with the prefix.
    // The same form is used for the other file names in these tests.
    EXPECT_EQ(fs::path(seen[0].options.path).filename().string().rfind("live_chunk_", 0), 0U);

    // Comes after the take, so it belongs to the session file whatever the chunks got: 6400 + 9600
    // + 8000 samples make the 24000 checked below.
    feed_tone(0.5);
    const Json ended = stop_and_wait();
    EXPECT_EQ(ended["tag"], "rec-1");
    const fs::path wav = ended["wav_path"].get<std::string>();
    EXPECT_EQ(wav.parent_path(), m_dir.path());
    EXPECT_EQ(wav.filename().string().rfind("live_full_", 0), 0U);
    Result<audio::WavReader> reader = audio::WavReader::open(wav);
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(reader->spec(), (audio::WavSpec{1, 16000, 16, audio::SampleKind::integer}));
    EXPECT_EQ(reader->sample_count(), 24000U);  // every captured sample
    // Only the session audio is left: the chunk file went with its task.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(m_dir.path())) ++files;
    EXPECT_EQ(files, 1U);
    EXPECT_TRUE(all_streams_dropped());
}

TEST_F(LiveSession, TheLastChunksWordsArriveBeforeTheEnd) {
    ASSERT_TRUE(start({{"device", device(0)}, {"passWindowSec", 1.0}}).ok);
    // Keeps the answer back, so that the stop is sure to arrive while a chunk is outstanding. It
    // has to be set before the tick that sends the chunk.
    m_sidecar->hold();
    m_sidecar->push({{segment(0.0, 1.0, "last words")}, std::nullopt});
    feed_tone(1.0);
    ASSERT_TRUE(m_ticker->tick());
    // The chunk is sent from a task of its own, so the request can arrive after the tick has
    // returned.
    ASSERT_TRUE(m_sidecar->wait_for_requests(1));
    feed_tone(1.0);
    ASSERT_TRUE(m_ticker->tick());  // the chunk is still with the sidecar: nothing is taken
    EXPECT_EQ(m_sidecar->seen().size(), 1U);
    // Both stops answer null while the session waits for the chunk; the end comes once.
    EXPECT_TRUE(m_app.call("stop_live_transcription").value.is_null());
    EXPECT_TRUE(m_app.call("stop_live_transcription").value.is_null());
    m_sidecar->release();
    m_events.wait_for("live_session_ended");
    // Built from the list of emitted events across names, since waiting for each name separately
    // would not show which came first.
    std::vector<std::string> order;
    for (const auto& e : m_events.emitted())
        if (e.name == "live_segment" || e.name == "live_session_ended") order.push_back(e.name);
    EXPECT_EQ(order, (std::vector<std::string>{"live_segment", "live_session_ended"}));
    m_ticker->ended();
    EXPECT_EQ(m_events.count("live_session_ended"), 1U);
}

TEST_F(LiveSession, WhatWasSaidAfterTheLastTakeIsRecognisedAtTheStop) {
    ASSERT_TRUE(start({{"device", device(0)}, {"passWindowSec", 1.0}, {"skipSilence", true}}).ok);
    m_sidecar->hold();
    m_sidecar->push({{segment(0.0, 1.0, "first words")}, std::nullopt});
    m_sidecar->push({{segment(0.0, 0.75, "last words")}, std::nullopt});
    feed_tone(1.0);
    ASSERT_TRUE(m_ticker->tick());
    ASSERT_TRUE(m_sidecar->wait_for_requests(1));
    // Said while the first chunk is with the recogniser, then the stop: no tick takes it any more.
    feed_tone(0.75);
    // Sent directly and not through stop_and_wait(), which would wait for an end that cannot come
    // while the sidecar is held.
    ASSERT_TRUE(m_app.call("stop_live_transcription").ok);
    // Capture ends at the stop, not once the recogniser is done: later sound would push the last words out.
    EXPECT_TRUE(eventually([&] { return all_streams_dropped(); }));
    // The streams are already gone while the session still waits for the recogniser, so ending the
    // capture and ending the session are two separate steps.
    EXPECT_EQ(m_events.count("live_session_ended"), 0U);
    m_sidecar->release();
    m_events.wait_for("live_session_ended");
    m_ticker->ended();

    std::vector<std::string> order;
    for (const auto& e : m_events.emitted()) {
        if (e.name == "live_segment") order.push_back(e.payload["text"].get<std::string>());
        if (e.name == "live_session_ended") order.push_back("end");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"first words", "last words", "end"}));
    const auto seen = m_sidecar->seen();
    ASSERT_EQ(seen.size(), 2U);
    // 0.75 s at 16 kHz: the whole remainder, although it is shorter than the window of one second.
    EXPECT_EQ(seen[1].samples.size(), 12000U);
}

// Covers both halves of giving up: the session ends with its complete audio while the request is
// still open, and the audio left in the ring is not sent to a sidecar that has not answered.
TEST_F(LiveSession, ARecognitionThatNeverAnswersHoldsTheEndOnlyForItsWaitAndOnlyOnce) {
    // With no time allowed, the limit is reached at once and the test does not have to wait for
    // it.
    m_env->recognition_wait = std::chrono::milliseconds(0);
    ASSERT_TRUE(start({{"device", device(0)}, {"passWindowSec", 1.0}, {"sessionTag", "stuck"}}).ok);
    m_sidecar->hold();
    feed_tone(1.0);
    ASSERT_TRUE(m_ticker->tick());
    ASSERT_TRUE(m_sidecar->wait_for_requests(1));
    feed_tone(0.75);
    // The sidecar is still held: the session ends anyway, with its audio, and sends the stuck sidecar nothing more.
    const Json ended = stop_and_wait();
    EXPECT_EQ(ended["tag"], "stuck");
    Result<audio::WavReader> reader = audio::WavReader::open(ended["wav_path"].get<std::string>());
    ASSERT_TRUE(reader.ok());
    // 16000 samples that went out with the chunk and 12000 that were not sent. The file comes from
    // the capture and does not depend on the recognition.
    EXPECT_EQ(reader->sample_count(), 28000U);
    EXPECT_EQ(m_sidecar->seen().size(), 1U);
    EXPECT_FALSE(m_live->lock()->active->load());

    // The stuck chunk's task ends once the sidecar answers; its file goes with it.
    m_sidecar->release();
    // Polled because the chunk's task deletes its file on its own time after the answer. The one
    // file left is the session audio.
    EXPECT_TRUE(eventually([&] {
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(m_dir.path())) ++files;
        return files == 1;
    }));
}

// Uses the clock as the part that throws. The start still answers ok, so the failure has to reach
// the user through the events instead of the command's answer.
TEST_F(LiveSession, ASessionThatFailsInsideStillEndsAndSaysWhy) {
    auto broken = std::make_shared<std::atomic<bool>>(true);
    // The capture copies the former clock before the assignment replaces it, so the new hook calls
    // the old one and not itself. The flag is shared, which lets the test mend the clock after the
    // session has ended.
    m_env->now = [broken, clock = m_env->now] {
        if (*broken) throw std::runtime_error("the clock broke");
        return clock();
    };
    ASSERT_TRUE(start({{"device", device(0)}, {"sessionTag", "broken"}}).ok);
    const auto ended = m_events.wait_for("live_session_ended");
    m_ticker->ended();
    ASSERT_EQ(ended.size(), 1U);
    EXPECT_EQ(ended[0].payload["tag"], "broken");
    EXPECT_EQ(m_events.payloads("live_error"),
              (std::vector<Json>{Json{{"message", "Live transcription stopped: the clock broke"}}}));
    EXPECT_TRUE(all_streams_dropped());
    *broken = false;
    // The failed session has cleared its active flag without a stop, so a stop finds nothing to
    // end and the next start is accepted. TearDown stops that last session.
    EXPECT_EQ(m_app.call("stop_live_transcription").value["code"], "not_active");
    EXPECT_TRUE(start({{"device", device(0)}}).ok);
}

// Recognisers whose every decode fails, as one whose tokens.txt belongs to another model does: by an error, or
// by the library throwing from inside the decode.
void fail_decode(bool throws, std::atomic<int>& decodes) {
    // Counted before the throw, so a decode that throws is seen by the test as well.
    decodes.fetch_add(1);
    if (throws) throw std::out_of_range("map::at");
}

// Wraps an empty recogniser, which is enough because decode() is overridden and does not touch it.
// With `throws` set the call leaves through fail_decode(); otherwise it goes on and returns the
// error.
class UndecodableChunks : public engines::LiveOfflineRecognizer {
public:
    explicit UndecodableChunks(bool throws)
        : LiveOfflineRecognizer(engines::SherpaOfflineRecognizer()), m_throws(throws) {}
    Result<std::string> decode(std::int32_t, std::span<const float>) const override {
        fail_decode(m_throws, decodes);
        return Error("token 7 is not in tokens.txt");
    }
    // Mutable because decode() is const, and atomic because the session decodes while the test
    // reads the count.
    mutable std::atomic<int> decodes{0};

private:
    bool m_throws;
};

// The streaming counterpart. Creating a stream succeeds, so the failure comes from the decoding
// and not from the set-up; the remaining overrides report no text and no endpoint.
class UndecodableStream : public engines::StreamingRecognizer {
public:
    explicit UndecodableStream(bool throws)
        : StreamingRecognizer(engines::SherpaOnlineRecognizer()), m_throws(throws) {}
    Result<engines::SherpaOnlineStream> create_stream() const override { return engines::SherpaOnlineStream(); }
    Result<void> accept_and_decode(const engines::SherpaOnlineStream&, std::int32_t,
                                   std::span<const float>) const override {
        fail_decode(m_throws, decodes);
        return Error("token 7 is not in tokens.txt");
    }
    std::string text(const engines::SherpaOnlineStream&) const override { return {}; }
    bool is_endpoint(const engines::SherpaOnlineStream&) const override { return false; }
    void reset(const engines::SherpaOnlineStream&) const override {}
    void finish(const engines::SherpaOnlineStream&) const override {}
    mutable std::atomic<int> decodes{0};

private:
    bool m_throws;
};

TEST_F(LiveSession, ARecogniserThatCannotBeBuiltOrCannotDecodeSaysSoOnceAndTheAudioIsStillKept) {
    enum class Fault { build_fails, build_throws, decode_fails, decode_throws };
    struct Case {
        const char* name;
        Json engine;
        Fault fault;
        std::string said;
    };
    // The request key selects the path: `liveEngine` leads to chunks taken on the ticks,
    // `streamingEngine` to a thread that decodes as the audio arrives.
    const Json chunks = {{"liveEngine", "wenet"}};
    const Json streaming = {{"streamingEngine", "zipformer"}};
    const std::string undecodable = "Transcription failed: token 7 is not in tokens.txt";
    const std::string thrown = "Transcription failed: the model could not decode the audio (map::at)";
    const std::vector<Case> cases = {
        {"chunks, build fails", chunks, Fault::build_fails,
         "Could not load the selected model for live transcription: model.onnx is missing"},
        {"chunks, build throws", chunks, Fault::build_throws, "Could not initialize the transcription model."},
        {"streaming, build fails", streaming, Fault::build_fails,
         "Could not load the streaming model for live transcription: model.onnx is missing"},
        {"streaming, build throws", streaming, Fault::build_throws, "Could not initialize the streaming model."},
        {"chunks, decode fails", chunks, Fault::decode_fails, undecodable},
        {"chunks, decode throws", chunks, Fault::decode_throws, thrown},
        {"streaming, decode fails", streaming, Fault::decode_fails, undecodable},
        {"streaming, decode throws", streaming, Fault::decode_throws, thrown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two flags stand for the four faults. A failing build gives neither, a throwing build
        // only `throws`, a failing decode only `builds`, and a throwing decode both.
        const bool builds = c.fault == Fault::decode_fails || c.fault == Fault::decode_throws;
        const bool throws = c.fault == Fault::build_throws || c.fault == Fault::decode_throws;
        // New objects for each case, so their decode counts start at 0.
        auto offline = std::make_shared<UndecodableChunks>(throws);
        auto online = std::make_shared<UndecodableStream>(throws);
        // Tests `builds` first, because for a decode fault `throws` is meant for the recogniser
        // and the build itself has to succeed.
        m_env->build_offline =
            [builds, throws, offline](
                const fs::path&, const std::string&,
                const std::optional<std::string>&) -> Result<std::shared_ptr<engines::LiveOfflineRecognizer>> {
            if (builds) return std::shared_ptr<engines::LiveOfflineRecognizer>(offline);
            if (throws) throw std::runtime_error("out of memory");
            return Error("model.onnx is missing");
        };
        m_env->build_streaming = [builds, throws, online](
                                     const fs::path&,
                                     const std::string&) -> Result<std::shared_ptr<engines::StreamingRecognizer>> {
            if (builds) return std::shared_ptr<engines::StreamingRecognizer>(online);
            if (throws) throw std::runtime_error("out of memory");
            return Error("model.onnx is missing");
        };
        // Each case builds afresh, and the next test finds none of these.
        live::live_recognizer_cache().clear();
        live::streaming_recognizer_cache().clear();
        // Without a streaming recogniser the chunk loop runs, on the test's ticks.
        const bool decode_thread = builds && c.engine.contains("streamingEngine");
        // A case uses at most one of the two recognisers, so the sum is the count of the one in
        // use.
        const auto decodes = [&] { return offline->decodes.load() + online->decodes.load(); };
        // A ticker of its own: the last one has ended with its session.
        auto ticker = std::make_shared<Ticker>();
        m_env->wait_for_stop = [ticker](const OneShotSignal& stop, std::chrono::milliseconds) {
            return ticker->wait_for_stop(stop);
        };
        // The decode thread pauses on the meter's sleep too; its capture waits for the session audio's lock.
        if (!decode_thread) hold_meter();
        // Events of earlier cases stay in the list, so the counts before the start mark where this
        // case begins.
        const std::size_t errors = m_events.count("live_error");
        const std::size_t levels = m_events.count("live_level");
        Json request = {{"device", device(0)}, {"passWindowSec", 1.0}};
        request.update(c.engine);
        ASSERT_TRUE(start(request).ok);
        // Once this event is out, a held meter has finished its reading and sleeps, so it cannot
        // take the session audio's lock while the test feeds and ticks.
        m_events.wait_for("live_level", levels + 1);
        // Each second of speech is a chunk the recogniser is asked for (one tick when there is none); the decode
        // thread ends at its first failure.
        const int wanted = builds ? 1 : 0;
        // The second round is what tests "once": on the chunk path the recogniser fails twice, yet
        // a single message is expected.
        for (int second = 1; second <= 2; ++second) {
            feed_tone(1.0);
            if (decode_thread) {
                EXPECT_TRUE(eventually([&] { return decodes() >= 1; }));
                continue;
            }
            // Repeated because a tick during the previous chunk's last moments takes nothing. When
            // nothing could be built, `wanted` is 0 and the loop stops after one tick.
            for (int i = 0; i < 5000; ++i) {
                ASSERT_TRUE(ticker->tick());
                if (decodes() >= wanted * second) break;
            }
            EXPECT_EQ(decodes(), wanted * second);
        }
        release_meter();
        const Json ended = stop_and_wait();
        ticker->ended();
        const std::vector<Json> said = m_events.payloads("live_error");
        // The whole tail of the list is compared, so a second message, or one meant for another
        // fault, fails the case.
        EXPECT_EQ(std::vector<Json>(said.begin() + static_cast<std::ptrdiff_t>(errors), said.end()),
                  (std::vector<Json>{Json{{"message", c.said}}}));
        EXPECT_EQ(m_events.count("live_segment"), 0U);
        ASSERT_TRUE(ended["wav_path"].is_string()) << ended;
        Result<audio::WavReader> reader = audio::WavReader::open(ended["wav_path"].get<std::string>());
        ASSERT_TRUE(reader.ok());
        EXPECT_EQ(reader->sample_count(), 32000U);
        // A recogniser that fails is not replaced by the sidecar.
        EXPECT_TRUE(m_sidecar->seen().empty());
    }
    // The caches are not part of the fixture and outlive it, so the recogniser of the last case
    // has to be taken out here.
    live::live_recognizer_cache().clear();
    live::streaming_recognizer_cache().clear();
}

TEST_F(LiveSession, AnErrorFromTheSidecarIsShownAndTheSessionGoesOn) {
    ASSERT_TRUE(start({{"device", device(0)}, {"passWindowSec", 1.0}}).ok);
    // The error sits inside the answer, after a good segment: the segment is kept, the error is
    // shown, and the session takes further chunks.
    m_sidecar->push({{segment(0.0, 1.0, "first"),
                      sidecar_client::NoltEvent(sidecar_client::ErrorEvent{"oom", "The model ran out of memory"})},
                     std::nullopt});
    m_sidecar->push({{segment(0.0, 1.0, "second")}, std::nullopt});
    feed_tone(1.0);
    ASSERT_TRUE(m_ticker->tick());
    m_events.wait_for("live_error", 1);
    feed_tone(1.0);
    // The error event can arrive before the first chunk's task has finished, and a tick in that
    // gap leaves the audio in the ring, so one tick would not be enough.
    ASSERT_TRUE(tick_until_requests(2));
    m_events.wait_for("live_segment", 2);
    const Json ended = stop_and_wait();

    std::vector<std::string> order;
    for (const auto& e : m_events.emitted()) {
        if (e.name == "live_segment") order.push_back("S:" + e.payload["text"].get<std::string>());
        if (e.name == "live_error") order.push_back("E:" + e.payload["message"].get<std::string>());
        if (e.name == "live_session_ended") order.push_back("end");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"S:first", "E:The model ran out of memory", "S:second", "end"}));
    EXPECT_TRUE(ended["wav_path"].is_string());
}

TEST_F(LiveSession, SilenceWarnsOncePerSessionAfterFiveSilentTicks) {
    const std::string warning =
        "No speech detected from the input device. Check the microphone volume in the system's sound settings, or "
        "turn off 'Skip silence' in Settings \u2192 Advanced.";
    // Capture only: the silence test runs there too, and no chunk task races the ticks.
    ASSERT_TRUE(start({{"device", device(0)}, {"passWindowSec", 1.0}, {"liveTranscribe", false}}).ok);
    // Each tick gets half a second of one constant value, so loudness changes only from tick to
    // tick.
    const auto tick_with = [&](std::int16_t value) {
        feed_mic(0.5, value);
        ASSERT_TRUE(m_ticker->tick());
    };
    // Faint sound counts as silence too: these four ticks at 29 and the one at 0 below make the
    // five that bring the warning. Were 29 taken for speech, the fifth tick would be only the
    // first silent one.
    for (int i = 0; i < 4; ++i) tick_with(29);
    EXPECT_EQ(m_events.count("live_error"), 0U);
    tick_with(0);
    ASSERT_EQ(m_events.count("live_error"), 1U);
    EXPECT_EQ(m_events.payloads("live_error")[0], (Json{{"message", warning}}));
    // Five more silent ticks, then speech, then six silent ticks: both stretches are long enough
    // for another warning if the session allowed one.
    for (int i = 0; i < 5; ++i) tick_with(0);
    tick_with(3000);  // speech resets the count, never the warning
    for (int i = 0; i < 6; ++i) tick_with(0);
    EXPECT_EQ(m_events.count("live_error"), 1U);
    EXPECT_TRUE(m_sidecar->seen().empty());
    stop_and_wait();
}

// Losing one source is reported but does not end the session; losing the last one does. In both
// cases the error text comes from the device layer behind a common prefix.
TEST_F(LiveSession, ADeviceThatStopsEndsTheSessionWithWhatItCaptured) {
    ASSERT_TRUE(start({{"device", device(0)}, {"outputDevice", device(1, false)}, {"liveTranscribe", false}}).ok);
    feed_tone(0.5);
    stream("mic")->fail(std::string(pa::errors::device_gone));
    // One of two sources still captures: the session goes on.
    ASSERT_TRUE(m_ticker->tick());
    const std::vector<Json> lost = {
        Json{{"message", "Audio capture stopped: " + std::string(pa::errors::device_gone)}}};
    EXPECT_EQ(m_events.payloads("live_error"), lost);
    EXPECT_EQ(m_events.count("live_session_ended"), 0U);
    // The last one ends it, without a stop.
    stream("speaker")->fail("the server went away");
    const auto ended = m_events.wait_for("live_session_ended");
    ASSERT_EQ(ended.size(), 1U);
    m_ticker->ended();
    // One message for each lost source, and no further one for the end itself.
    EXPECT_EQ(m_events.count("live_error"), 2U);
    const fs::path wav = ended[0].payload["wav_path"].get<std::string>();
    Result<audio::WavReader> reader = audio::WavReader::open(wav);
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(reader->sample_count(), 8000U);  // the microphone alone held audio
    EXPECT_TRUE(all_streams_dropped());
    EXPECT_EQ(m_app.call("stop_live_transcription").value["code"], "not_active");
}

TEST_F(LiveSession, SessionAudioPastTheWavSizeLimitKeepsWhatFits) {
    // 16001 / 2 bytes is 8000 whole samples with one byte over.
    m_env->session_audio_limit = 16001;  // half a second of the microphone; the odd byte fits no sample
    // Keeps the meter from taking the session audio's lock while the block is delivered; the wait
    // for the first level event below confirms that its reading is over.
    hold_meter();
    ASSERT_TRUE(start({{"device", device(0)}, {"liveTranscribe", false}, {"sessionTag", "long"}}).ok);
    m_events.wait_for("live_level", 1);
    std::vector<std::int16_t> said(16000);
    // Each sample holds its own index, at most 15999 and so within 16 bits, which makes a shifted
    // or dropped part visible.
    for (std::size_t i = 0; i < said.size(); ++i) said[i] = static_cast<std::int16_t>(i);
    ASSERT_TRUE(stream("mic")->deliver(std::span<const std::int16_t>(said)));
    release_meter();
    const Json ended = stop_and_wait();
    EXPECT_EQ(ended["tag"], "long");
    ASSERT_TRUE(ended["wav_path"].is_string()) << ended;
    const fs::path kept = ended["wav_path"].get<std::string>();
    // 8000 samples of 2 bytes. The header has to describe what was kept and not the 32000 bytes
    // that were delivered.
    EXPECT_TRUE(header_sizes_are_right(kept, 16000));
    Result<audio::WavReader> reader = audio::WavReader::open(kept);
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(reader->spec(), (audio::WavSpec{1, 16000, 16, audio::SampleKind::integer}));
    Result<std::vector<std::int16_t>> samples = reader->read_i16();
    ASSERT_TRUE(samples.ok());
    EXPECT_EQ(*samples, std::vector<std::int16_t>(said.begin(), said.begin() + 8000));

    // With two sources, the halves that reached the limit are still mixed into the session audio.
    hold_meter();
    const std::size_t levels = m_events.count("live_level");
    ASSERT_TRUE(start({{"device", device(0)}, {"outputDevice", device(1, false)}, {"liveTranscribe", false}}).ok);
    m_events.wait_for("live_level", levels + 1);
    feed_tone(1.0);
    // 9600 values take 19200 bytes even at 16 bits each, so this half goes past the limit as the
    // microphone's 32000 bytes do.
    ASSERT_TRUE(stream("speaker")->deliver(std::span<const float>(std::vector<float>(9600, 0.25F))));
    release_meter();
    const Json mixed = stop_and_wait();
    ASSERT_TRUE(mixed["wav_path"].is_string()) << mixed;
    const fs::path merged = mixed["wav_path"].get<std::string>();
    EXPECT_EQ(merged.filename().string().rfind("live_full_merged_", 0), 0U);
    EXPECT_TRUE(audio::WavReader::open(merged).ok());
    std::set<fs::path> left;
    for (const auto& e : fs::directory_iterator(m_dir.path())) left.insert(e.path());
    // The first session's file is still in the folder, so two files are expected; the halves of
    // the second session are gone.
    EXPECT_EQ(left, (std::set<fs::path>{kept, merged}));
}

// The session's own audio file in the test folder while it runs, once there is one.
std::optional<fs::path> session_audio_file(const fs::path& folder) {
    // The error code form makes a folder that cannot be opened look empty instead of throwing. The
    // prefix also fits a merged file, so this is meant for sessions with one source.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().rfind("live_full_", 0) == 0) return e.path();
    return std::nullopt;
}

// 16-bit samples that differ from their neighbours, so a lost or repeated block shows.
std::vector<std::int16_t> numbered(std::size_t count, std::size_t from = 0) {
    std::vector<std::int16_t> v(count);
    // Values run from 1 to 20000 and start again, so they fit 16 bits and are not zero. `from`
    // continues an earlier block: numbered(24000) ends with 4000, and numbered(8000, 24000) begins
    // with 4001.
    for (std::size_t i = 0; i < count; ++i) v[i] = static_cast<std::int16_t>((from + i) % 20000 + 1);
    return v;
}

TEST_F(LiveSession, TheSessionAudioIsAWholeFileOnDiskWhileTheSessionRuns) {
    ASSERT_TRUE(start({{"device", device(0)}, {"liveTranscribe", false}}).ok);
    const std::vector<std::int16_t> said = numbered(24000);
    ASSERT_TRUE(stream("mic")->deliver(std::span<const std::int16_t>(said)));
    // Were the application to die now, this is the file it would leave.
    std::optional<fs::path> file;
    // Polled because the samples reach the file after deliver() has returned. The header has to
    // name 48000 bytes, which is 24000 samples, while the session is still open.
    ASSERT_TRUE(eventually([&] {
        file = session_audio_file(m_dir.path());
        return file && header_sizes_are_right(*file, 48000);
    }));
    Result<audio::WavReader> reader = audio::WavReader::open(*file);
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(*reader->read_i16(), said);
    // ffmpeg reads it as it stands.
    const fs::path converted = m_dir.path() / "converted.wav";
    ASSERT_TRUE(audio::convert_to_wav16k_mono(*file, converted).ok());
    // The source is 16 kHz mono already, so the conversion must not change a sample.
    EXPECT_EQ(*audio::WavReader::open(converted)->read_i16(), said);
    fs::remove(converted);

    const std::vector<std::int16_t> more = numbered(8000, 24000);
    ASSERT_TRUE(stream("mic")->deliver(std::span<const std::int16_t>(more)));
    const Json ended = stop_and_wait();
    ASSERT_TRUE(ended["wav_path"].is_string()) << ended;
    // The end reports the file that was there during the session: it is completed in place and not
    // written anew under another name.
    EXPECT_EQ(fs::path(ended["wav_path"].get<std::string>()), *file);
    EXPECT_TRUE(ended["audio_error"].is_null());
    EXPECT_TRUE(header_sizes_are_right(*file, 64000));
    EXPECT_EQ(audio::WavReader::open(*file)->sample_count(), 32000U);
}

TEST_F(LiveSession, ADiskThatFillsKeepsWhatFittedAndSaysWhy) {
    const std::string folder = m_dir.path().string();
    struct Case {
        const char* name;
        std::uint64_t file_size_limit;  // 0: none
        // Runs the session's capture; the disk fills somewhere in it. Returns the samples the file must keep.
        std::function<std::vector<std::int16_t>()> capture;
        std::string said;  // the one warning, also named by the end
    };
    // A failed ASSERT leaves only this lambda; the case goes on and reports its later failures
    // too.
    const auto deliver = [this](const std::vector<std::int16_t>& samples) {
        ASSERT_TRUE(stream("mic")->deliver(std::span<const std::int16_t>(samples)));
    };
    // Kept outside the loop as an optional, so it can be set before a start, lifted once the
    // session has ended, and is still dropped if an assertion leaves the test early.
    std::optional<test::FileSizeLimit> limit;
    // 44 bytes are the WAV header. The first limit leaves 48001 bytes for audio, so 24000 of the
    // 32000 samples fit and the odd byte is cut; 1.5 s is shown as 00:01. The last limit of 10
    // bytes is smaller than the header, so there is no file to keep.
    const Case cases[] = {
        {"the disk takes part of a write and refuses the rest",
         44 + 48001,  // 1.5 s and a byte
         [&] {
             const std::vector<std::int16_t> said = numbered(32000);
             deliver(said);
             return std::vector<std::int16_t>(said.begin(), said.begin() + 24000);
         },
         "The recording could not be saved past 00:01: File too large. It keeps what was recorded until then, in " +
             folder + "."},
        {"the disk is full from one moment on", 0,
         [&] {
             const std::vector<std::int16_t> before = numbered(24000);
             deliver(before);
             std::optional<fs::path> file;
             // The first 24000 samples have to be on disk before it is filled; otherwise the point
             // where the recording stops would depend on timing.
             EXPECT_TRUE(eventually([&] {
                 file = session_audio_file(m_dir.path());
                 return file && header_sizes_are_right(*file, 48000);
             }));
             EXPECT_TRUE(file && fill_disk_under(*file));
             deliver(numbered(8000, 24000));
             return before;
         },
         "The disk is full: the recording stopped at 00:01 and keeps what was recorded until then. Free some space "
         "on the disk holding " +
             folder + " to record more."},
        {"no room for the file at all", 10,
         [&] {
             deliver(numbered(8000));
             return std::vector<std::int16_t>();
         },
         "The recording cannot be saved in " + folder + ": File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.file_size_limit > 0) {
            limit.emplace(c.file_size_limit);
            // Checks that the limit is really in force, because without it the case would test an
            // ordinary session.
            ASSERT_TRUE(limit->held());
        }
        const std::size_t errors = m_events.count("live_error");
        ASSERT_TRUE(start({{"device", device(0)}, {"liveTranscribe", false}}).ok);
        const std::vector<std::int16_t> kept = c.capture();
        const Json ended = stop_and_wait();
        // Lifted only after the end, so that closing the file meets the same limit as writing it,
        // and before the next case starts.
        limit.reset();

        const std::vector<Json> warned = m_events.payloads("live_error");
        EXPECT_EQ(std::vector<Json>(warned.begin() + static_cast<std::ptrdiff_t>(errors), warned.end()),
                  (std::vector<Json>{Json{{"message", c.said}}}));
        // The end repeats the warning's text, so a listener that sees only the end still learns
        // why the audio is short.
        EXPECT_EQ(ended["audio_error"], c.said);
        if (kept.empty()) {
            EXPECT_TRUE(ended["wav_path"].is_null()) << ended;
        } else {
            ASSERT_TRUE(ended["wav_path"].is_string()) << ended;
            const fs::path wav = ended["wav_path"].get<std::string>();
            EXPECT_TRUE(header_sizes_are_right(wav, static_cast<std::uint32_t>(kept.size() * 2)));
            EXPECT_EQ(*audio::WavReader::open(wav)->read_i16(), kept);
            // Removed so that the folder check below sees leftovers only, and so that the next
            // case finds no other session file while it polls.
            fs::remove(wav);
        }
        EXPECT_TRUE(fs::is_empty(m_dir.path())) << "nothing else is left";
    }
}

TEST_F(LiveSession, TheLevelMeterNeverCostsTheCaptureASample) {
    // The meter stops in the middle of reading a level until the test lets it go.
    auto reading = std::make_shared<OneShotSignal>();
    auto let_go = std::make_shared<OneShotSignal>();
    // Blocks the first reading only. Later readings find `reading` fired and pass, so the meter
    // runs normally for the rest of the session.
    m_env->level_reading = [reading, let_go] {
        if (reading->fired()) return;
        reading->fire();
        let_go->wait();
    };
    // Lets the meter go when a failed assertion leaves the test, before TearDown waits for the
    // session's end. On the normal path the signal is fired a second time here.
    const struct LetGo {
        std::shared_ptr<OneShotSignal> signal;
        ~LetGo() { signal->fire(); }
    } let_go_at_the_end{let_go};
    ASSERT_TRUE(start({{"device", device(0)}, {"liveTranscribe", false}}).ok);
    // From here on the meter is known to be inside its reading, so every block below arrives
    // during it.
    reading->wait();
    // Blocks of 10 ms, as a sound server hands them over, while the meter reads.
    std::vector<std::int16_t> said;
    // 50 blocks of 160 samples are 8000 samples or half a second. Each block continues the
    // numbering where the last one ended, so a dropped block breaks the final comparison.
    for (std::size_t block = 0; block < 50; ++block) {
        const std::vector<std::int16_t> samples = numbered(160, said.size());
        ASSERT_TRUE(stream("mic")->deliver(std::span<const std::int16_t>(samples)));
        said.insert(said.end(), samples.begin(), samples.end());
    }
    let_go->fire();
    const Json ended = stop_and_wait();
    ASSERT_TRUE(ended["wav_path"].is_string()) << ended;
    EXPECT_EQ(*audio::WavReader::open(ended["wav_path"].get<std::string>())->read_i16(), said);
}

// Fixes the rule for empty results: a loopback that heard only zeros leaves no file, a single
// sample other than zero keeps the whole capture, and a microphone's silence is kept as it is.
TEST_F(LiveSession, SessionAudioThatHoldsNothingLeavesNoFileAndAnySoundIsKept) {
    const std::vector<float> quiet(9600, 0.0F);  // 0.1 s of 48 kHz stereo: what an idle output's loopback hears
    std::vector<float> one_click = quiet;
    // The samples are interleaved, so the odd index 4801 is the second channel of frame 2400: a
    // click in the middle of the block and on one side only.
    one_click[4801] = 0.25F;
    const auto speaker = [this](const std::vector<float>& block) {
        ASSERT_TRUE(stream("speaker")->deliver(std::span<const float>(block)));
    };
    struct Case {
        const char* name;
        Json sources;
        std::function<void()> feed;
        std::uint64_t session_audio_limit;
        // Counts the samples of both channels together, which is why 0.1 s of the loopback gives
        // 9600 and not 4800.
        std::uint64_t samples_kept;  // 0: no file at all
    };
    const Json loopback = {{"outputDevice", device(1, false)}};
    const Json mic = {{"device", device(0)}};
    const Json both = {{"device", device(0)}, {"outputDevice", device(1, false)}};
    const std::uint64_t any = audio::k_max_data_bytes;
    // In the row with both sources, 8000 is the microphone's half second in mono; a mix would have
    // another count. The last row allows one byte, less than a 16-bit sample, and so must leave
    // nothing.
    const Case cases[] = {
        {"the loopback heard only silence", loopback, [&] { speaker(quiet); }, any, 0},
        {"the loopback heard one click", loopback, [&] { speaker(one_click); }, any, 9600},
        {"the microphone heard only silence", mic, [this] { feed_mic(0.5, 0); }, any, 8000},
        // The microphone's mono samples alone, not a mix with the silence.
        {"both, and nothing played", both,
         [&] {
             feed_tone(0.5);
             speaker(quiet);
         },
         any, 8000},
        {"not one sample fitted", mic, [this] { feed_tone(0.5); }, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_env->session_audio_limit = c.session_audio_limit;
        // Files kept by earlier rows stay in the folder, so only what this row adds is compared.
        std::set<fs::path> before;
        for (const auto& e : fs::directory_iterator(m_dir.path())) before.insert(e.path());
        hold_meter();
        const std::size_t levels = m_events.count("live_level");
        Json args = c.sources;
        args["liveTranscribe"] = false;
        ASSERT_TRUE(start(args).ok);
        m_events.wait_for("live_level", levels + 1);
        c.feed();
        release_meter();
        const Json ended = stop_and_wait();
        std::set<fs::path> added;
        for (const auto& e : fs::directory_iterator(m_dir.path()))
            if (!before.contains(e.path())) added.insert(e.path());
        if (c.samples_kept == 0) {
            EXPECT_TRUE(ended["wav_path"].is_null()) << ended;
            EXPECT_EQ(added, std::set<fs::path>{});
            continue;
        }
        ASSERT_TRUE(ended["wav_path"].is_string()) << ended;
        const fs::path wav = ended["wav_path"].get<std::string>();
        EXPECT_EQ(added, std::set<fs::path>{wav});
        EXPECT_EQ(wav.filename().string().rfind("live_full_", 0), 0U) << wav;
        Result<audio::WavReader> reader = audio::WavReader::open(wav);
        ASSERT_TRUE(reader.ok());
        // The prefix above also fits a merged file; it is this count that tells the microphone's
        // own file from a mix.
        EXPECT_EQ(reader->sample_count(), c.samples_kept);
    }
}

TEST_F(LiveSession, TheLevelIsZeroForSilenceAndThatOfTheLoudSource) {
    ASSERT_TRUE(start({{"device", device(0)}, {"outputDevice", device(1, false)}, {"liveTranscribe", false}}).ok);
    feed_mic(0.2, 0);
    const std::vector<float> quiet(9600, 0.0F);
    ASSERT_TRUE(stream("speaker")->deliver(std::span<const float>(quiet)));
    const std::size_t seen = m_events.count("live_level");
    // The wait returns the session's level events from its beginning, so the readings made before
    // the first block are checked for zero as well.
    for (const auto& e : m_events.wait_for("live_level", seen + 3)) {
        EXPECT_EQ(e.payload, (Json{{"rms", 0.0}})) << "silence";
    }
    const std::vector<float> loud(9600, 0.5F);
    // 100 of 32768 is about 0.003, and the speaker's constant 0.5 has an rms of exactly 0.5. The
    // expected 0.5 therefore shows that the louder source is reported, not a sum or an average of
    // the two.
    feed_mic(0.2, 100);
    ASSERT_TRUE(stream("speaker")->deliver(std::span<const float>(loud)));
    const std::size_t after = m_events.count("live_level");
    // Waits for two readings because the first one after the count may have begun before the loud
    // block arrived; only the last is compared.
    const auto levels = m_events.wait_for("live_level", after + 2);
    EXPECT_EQ(levels.back().payload, (Json{{"rms", 0.5}}));
    stop_and_wait();
}

// The first answer has nothing to agree with and is only shown as a partial. The second one
// repeats "the cat sat", which is then committed, and leaves "on the" as the new partial until the
// stop commits it.
TEST_F(LiveSession, TheAgreementPassCommitsWhatTwoAnswersShareAndTheStopSendsTheRest) {
    ASSERT_TRUE(start({{"device", device(0)}, {"passWindowSec", 1.0}, {"agreement", true}}).ok);
    m_sidecar->push({{segment(0.0, 1.0, " the cat sat")}, std::nullopt});
    m_sidecar->push({{segment(0.0, 2.0, " the cat sat on the")}, std::nullopt});
    feed_tone(1.0);
    set_time(1.0);
    ASSERT_TRUE(m_ticker->tick());
    feed_tone(1.0);
    set_time(2.0);
    ASSERT_TRUE(m_ticker->tick());
    stop_and_wait();

    std::vector<std::string> seen;
    for (const auto& e : m_events.emitted()) {
        if (e.name == "live_partial") seen.push_back("P:" + e.payload["text"].get<std::string>());
        if (e.name == "live_segment") {
            seen.push_back(fmt::format("S:{}@{:.2f}-{:.2f}", e.payload["text"].get<std::string>(),
                                       e.payload["start"].get<double>(), e.payload["end"].get<double>()));
        }
        if (e.name == "live_session_ended") seen.push_back("end");
    }
    // Five words over 2.0 s are 0.4 s each, so the three committed words end at 1.20 and the other
    // two fill the time up to 2.00. The empty partial clears the shown text before the end.
    EXPECT_EQ(seen, (std::vector<std::string>{"P:the cat sat", "S:the cat sat@0.00-1.20", "P:on the",
                                              "S:on the@1.20-2.00", "P:", "end"}));
    // Each pass sends the whole window, never a chunk of its own.
    const auto requests = m_sidecar->seen();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].samples.size(), 16000U);
    // Two seconds: nothing was cut from the window after the first pass, because no words had been
    // committed yet.
    EXPECT_EQ(requests[1].samples.size(), 32000U);
    EXPECT_EQ(fs::path(requests[1].options.path).filename().string().rfind("live_agree_", 0), 0U);
}

TEST_F(LiveSession, AnAgreementPassTheSidecarNeverAnswersIsDroppedAtItsLimitAndTheSessionEnds) {
    m_env->recognition_wait = std::chrono::milliseconds(0);
    ASSERT_TRUE(start({{"device", device(0)}, {"passWindowSec", 1.0}, {"agreement", true}}).ok);
    m_sidecar->push({{segment(0.0, 1.0, " the cat sat")}, std::nullopt});
    feed_tone(1.0);
    set_time(1.0);
    ASSERT_TRUE(m_ticker->tick());
    // Held only after the first pass, so that one pass is answered and its partial is on show when
    // the second is dropped.
    m_sidecar->hold();
    feed_tone(1.0);
    set_time(2.0);
    // The pass runs in the loop: without its limit this tick, and then the stop, would wait for ever.
    ASSERT_TRUE(m_ticker->tick());
    EXPECT_EQ(m_sidecar->aborted(), 1U);
    stop_and_wait();

    std::vector<std::string> seen;
    for (const auto& e : m_events.emitted()) {
        if (e.name == "live_partial") seen.push_back("P:" + e.payload["text"].get<std::string>());
        if (e.name == "live_segment") seen.push_back("S:" + e.payload["text"].get<std::string>());
        if (e.name == "live_error") seen.push_back("E:" + e.payload["message"].get<std::string>());
        if (e.name == "live_session_ended") seen.push_back("end");
    }
    // A dropped pass counts as a failed request: an empty answer.
    EXPECT_EQ(seen, (std::vector<std::string>{"P:the cat sat", "E:Transcription failed: no answer within 0 s",
                                              "P:", "P:", "end"}));
}

TEST_F(LiveSession, TwoSourcesMergeTheirChunksAndTheSessionAudio) {
    // Agreement needs one source: with two it is off and chunks take the merge path.
    ASSERT_TRUE(
        start({{"device", device(0)}, {"outputDevice", device(1, false)}, {"passWindowSec", 1.0}, {"agreement", true}})
            .ok);
    // One answer for each expected request: the merged chunk first, the loopback alone after it.
    m_sidecar->push({{segment(0.0, 1.0, " both")}, std::nullopt});
    m_sidecar->push({{segment(0.0, 1.0, " speaker")}, std::nullopt});
    const std::vector<float> speech = [] {
        std::vector<float> v(96000);  // one second of 48 kHz stereo
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = 0.25F * static_cast<float>(std::sin(static_cast<double>(i) * 0.05));
        return v;
    }();
    feed_tone(1.0);
    ASSERT_TRUE(stream("speaker")->deliver(std::span<const float>(speech)));
    ASSERT_TRUE(m_ticker->tick());
    // The first request and its segment are awaited before more audio is fed, so the second block
    // cannot end up in the first chunk.
    ASSERT_TRUE(m_sidecar->wait_for_requests(1));
    m_events.wait_for("live_segment", 1);

    // The microphone has nothing this time: the loopback chunk goes alone, in its own format.
    ASSERT_TRUE(stream("speaker")->deliver(std::span<const float>(speech)));
    // The first chunk's task may still be finishing after its segment is out, so the audio can
    // need more than one tick.
    ASSERT_TRUE(tick_until_requests(2));
    m_events.wait_for("live_segment", 2);
    const Json ended = stop_and_wait();

    const auto requests = m_sidecar->seen();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(fs::path(requests[0].options.path).filename().string().rfind("live_merged_", 0), 0U);
    // The microphone is mono, so two channels show that the merge took the shape of the speaker's
    // stream.
    EXPECT_EQ(requests[0].channels, 2U);
    EXPECT_FALSE(requests[0].samples.empty());
    EXPECT_EQ(fs::path(requests[1].options.path).filename().string().rfind("live_chunk_", 0), 0U);
    EXPECT_EQ(requests[1].sample_rate, 48000U);
    EXPECT_EQ(requests[1].channels, 2U);
    // The agreement pass emits partials, so their absence shows that the request's `agreement` had
    // no effect with two sources.
    EXPECT_EQ(m_events.count("live_partial"), 0U);

    const fs::path wav = ended["wav_path"].get<std::string>();
    EXPECT_EQ(wav.filename().string().rfind("live_full_merged_", 0), 0U);
    Result<audio::WavReader> reader = audio::WavReader::open(wav);
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(reader->spec().channels, 2U);
    // Chunk files and the two halves of the session audio are gone; the merged file stays.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(m_dir.path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, (std::vector<std::string>{wav.filename().string()}));
}

}  // namespace
}  // namespace orlavinth::test
