// How much a live session adds to what its recogniser needs, with espeak-ng speech played into the test
// desktop's null sink and captured from a virtual microphone on its monitor:
// End of speech is when the last sound reached a raw capture of the same microphone.
// - chunk path (the real nolt, a generated Whisper model): end of speech to the last `live_segment`, against what
//   the recogniser needs of the same round: from the end of speech to the tick that wrote the last chunk, plus
//   the same sidecar's decode of a copy of that chunk. The phrase starts at a different offset from the ticks in
//   each round, so its end falls anywhere between two ticks;
// - streaming path (a generated streaming transducer): end of speech to the endpoint (its emptied partial), against
//   the recogniser fed the same audio directly: the quiet it needs before its endpoint, one poll and the decode;
// - level meter: a tone's onset to the first loud `live_level`, against a raw capture of the same source that
//   runs beside the session.
// Built on the live test harness (its private home and fixtures); run inside the test desktop through
// bench/live_latency.sh. Prints RESULT lines for bench/run.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <fmt/core.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/process.hpp"
#include "bench_timing.hpp"
#include "engines/engine_test_support.hpp"
#include "engines/streaming_recognizer.hpp"
#include "fixtures/whisper/tiny_whisper.hpp"
#include "integration/audio/audio_test_util.hpp"
#include "live/environment.hpp"
#include "live/live_state.hpp"
#include "live/recognizer_caches.hpp"
#include "sidecar_client/nolt_state.hpp"
#include "sidecar_client/nolt_transcription_request.hpp"
#include "sidecar_client/sidecar_state.hpp"
#include "support/child_process.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::test {
namespace {

namespace fs = std::filesystem;
using bench::Clock;
using platform::Json;

constexpr std::uint64_t k_interval_ms = 1000;

int rounds() {
    const char* text = std::getenv("ORLAVINTH_BENCH_ROUNDS");
    return text ? std::max(1, std::atoi(text)) : 5;
}

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

std::string run(const std::vector<std::string>& argv) {
    const ChildResult r = run_child(argv);
    EXPECT_TRUE(r.succeeded()) << argv.front() << ": " << r.err;
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// Reads the virtual microphone raw, beside the session, and notes when a loud sample first arrives.
class RawCapture {
public:
    RawCapture() {
        process::SpawnOptions options;
        options.stdout_sink = process::OutputSink::chunks([this](std::string_view bytes) { heard(bytes); });
        m_child = process::Child::spawn({"/usr/bin/parec", "-d", "test_mic", "--raw", "--format=s16le", "--channels=1",
                                         "--rate=16000", "--latency-msec=10"},
                                        std::move(options));
    }

    bool ok() const { return m_child.ok(); }
    // From now on, the next loud sample is noted.
    void arm() {
        m_loud_at = Clock::time_point{};
        m_armed = true;
    }
    std::optional<Clock::time_point> loud_at() const {
        const auto at = m_loud_at.load();
        return at == Clock::time_point{} ? std::nullopt : std::optional(at);
    }
    // When the last sample above the quiet of an empty sink arrived: the end of speech as captured.
    Clock::time_point last_sound() const { return m_last_sound.load(); }

private:
    void heard(std::string_view bytes) {
        const auto now = Clock::now();
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            std::int16_t s = 0;
            std::memcpy(&s, bytes.data() + i, 2);
            if (std::abs(s) > k_sound) m_last_sound = now;
            if (m_armed && std::abs(s) > k_loud) {
                m_loud_at = now;
                m_armed = false;
            }
        }
    }

    static constexpr int k_sound = 300;
    static constexpr int k_loud = 8000;

    std::atomic<bool> m_armed{false};
    std::atomic<Clock::time_point> m_loud_at{};
    std::atomic<Clock::time_point> m_last_sound{};
    Result<process::Child> m_child = Error("not started");  // last: its reader thread calls heard()
};

// Watches the session's temporary folder and keeps a copy of every chunk it writes, with the time the session
// closed it: the tick that took it, plus the write.
class ChunkWatch {
public:
    ChunkWatch(const fs::path& folder, fs::path copies) : m_folder(folder), m_copies(std::move(copies)) {
        fs::create_directories(m_folder);
        fs::create_directories(m_copies);
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0 && inotify_add_watch(m_fd, m_folder.c_str(), IN_CLOSE_WRITE) >= 0)
            m_thread = std::thread([this] { watch(); });
    }
    ~ChunkWatch() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_fd >= 0) ::close(m_fd);
    }
    ChunkWatch(const ChunkWatch&) = delete;
    ChunkWatch& operator=(const ChunkWatch&) = delete;

    bool ok() const { return m_thread.joinable(); }
    void clear() {
        const std::lock_guard lock(m_mutex);
        m_chunks.clear();
    }
    // The last chunk closed at or before `at`, with the time it was closed.
    std::optional<std::pair<Clock::time_point, fs::path>> last_before(Clock::time_point at) const {
        const std::lock_guard lock(m_mutex);
        auto it = m_chunks.upper_bound(at);
        if (it == m_chunks.begin()) return std::nullopt;
        --it;
        return *it;
    }

private:
    void watch() {
        alignas(inotify_event) char buffer[4096];
        int copied = 0;
        while (!m_stop) {
            pollfd ready{m_fd, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0) continue;
            const Clock::time_point now = Clock::now();
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                const std::string name = event->len > 0 ? event->name : "";
                // A tick writes its audio as a chunk, or as a window when passes overlap.
                if (name.rfind("live_chunk_", 0) != 0 && name.rfind("live_agree_", 0) != 0) continue;
                // Copied at once: the session removes a chunk once it has been recognised.
                const fs::path copy = m_copies / fmt::format("{}.wav", ++copied);
                std::error_code failed;
                fs::copy_file(m_folder / name, copy, failed);
                if (failed) continue;
                const std::lock_guard lock(m_mutex);
                m_chunks[now] = copy;
            }
        }
    }

    fs::path m_folder;
    fs::path m_copies;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::map<Clock::time_point, fs::path> m_chunks;
    std::thread m_thread;  // last: it uses the members above
};

class LiveLatency : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run inside tests/harness/desktop-session";
        m_mic_module = run({"/usr/bin/pactl", "load-module", "module-remap-source", "master=test_sink.monitor",
                            "source_name=test_mic", "source_properties=device.description=Test-Mic"});
        run({"/usr/bin/espeak-ng", "-w", m_speech.string(), "Hello there, this is a live transcription test."});
        trim_trailing_quiet(m_speech);
        m_raw.emplace();
        ASSERT_TRUE(m_raw->ok());
        m_app.states().manage(m_nolt);
        m_app.states().manage(m_live);
    }
    void TearDown() override {
        if (m_live->lock()->active->load()) stop();
        m_raw.reset();
        if (!m_mic_module.empty()) run({"/usr/bin/pactl", "unload-module", m_mic_module});
        sidecar_client::release_models(*m_nolt);
    }

    // Cuts the quiet after the last word, so the file's end is the end of speech.
    static void trim_trailing_quiet(const fs::path& file) {
        const WavContent wav = read_wav(file);
        std::size_t end = wav.samples.size();
        while (end > 0 && std::abs(wav.samples[end - 1]) < 0.01F) --end;
        end -= end % wav.spec.channels;
        Result<audio::WavWriter> writer =
            audio::WavWriter::create(file, {wav.spec.channels, wav.spec.sample_rate, 16, audio::SampleKind::integer});
        ASSERT_TRUE(writer.ok());
        std::vector<std::int16_t> pcm(end);
        for (std::size_t i = 0; i < end; ++i) pcm[i] = static_cast<std::int16_t>(wav.samples[i] * 32767.0F);
        ASSERT_TRUE(writer->write(std::span<const std::int16_t>(pcm)).ok());
        ASSERT_TRUE(writer->finalize().ok());
    }

    Json mic() {
        for (const Json& d : m_app.call("get_audio_devices").value)
            if (d["name"] == "Test-Mic via Virtual") return d;
        ADD_FAILURE() << "no virtual microphone";
        return Json();
    }
    // Plays a file into the sink; returns when the last of it has been played.
    void play(const fs::path& file) { run({"/usr/bin/paplay", "-d", "test_sink", file.string()}); }
    void start(Json args) {
        args["device"] = mic();
        args["translate"] = false;
        const Answer started = m_app.call("start_live_transcription", args);
        ASSERT_TRUE(started.ok) << started;
    }
    void stop() {
        const std::size_t before = m_events.count("live_session_ended");
        (void)m_app.call("stop_live_transcription");
        m_events.wait_for("live_session_ended", before + 1);
    }
    // The time of the last event of that name once none has come for `quiet`.
    std::optional<Clock::time_point> last_after_quiet(const std::string& name, std::chrono::milliseconds quiet) {
        std::size_t seen = m_events.count(name);
        while (true) {
            std::this_thread::sleep_for(quiet);
            const std::size_t now = m_events.count(name);
            if (now == seen) break;
            seen = now;
        }
        const auto all = m_events.emitted(name);
        return all.empty() ? std::nullopt : std::optional(all.back().at);
    }

    TempDir m_dir;
    fs::path m_speech = m_dir / "speech.wav";
    std::string m_mic_module;
    std::optional<RawCapture> m_raw;  // the virtual microphone read raw beside every session
    std::shared_ptr<sidecar_client::NoltState> m_nolt = std::make_shared<sidecar_client::NoltState>();
    std::shared_ptr<live::LiveState> m_live = std::make_shared<live::LiveState>();
    Invoker m_app;
    RecordingEvents& m_events = m_app.events();
};

TEST_F(LiveLatency, ChunkPathEndOfSpeechToLastSegment) {
    const fs::path model = m_dir / "ggml-test.bin";
    ASSERT_TRUE(write_tiny_whisper(model).ok());
    const sidecar_client::SidecarDeps deps{[&] {
                                               return sidecar_client::spawn_nolt(
                                                   fs::path(test_env("ORLAVINTH_BIN_DIR")) / "nolt",
                                                   process::find_in_path("ffmpeg"), std::nullopt,
                                                   {.ready_timeout = std::chrono::seconds(30), .extra_env = {}});
                                           },
                                           sidecar_client::real_sleeper()};
    ASSERT_TRUE(sidecar_client::load_model(*m_nolt, model.string(), 0, deps).ok());
    const auto env = live::Environment::standard();
    const std::optional<live::SidecarAddress> sidecar = env.sidecar(*m_nolt);
    ASSERT_TRUE(sidecar);

    const auto decode_once = [&](const fs::path& chunk) {
        sidecar_client::TranscribeOptions options;
        options.path = chunk.string();
        options.temperature = 0.0F;
        const auto begin = Clock::now();
        EXPECT_TRUE(env.transcribe(
                           *sidecar, options, [](const sidecar_client::NoltItem&) {}, nullptr)
                        .ok());
        return ms_between(begin, Clock::now());
    };
    (void)decode_once(m_speech);  // the model's first run warms its caches

    ChunkWatch chunks(env.temp_folder(), m_dir / "chunks");
    ASSERT_TRUE(chunks.ok());
    std::vector<double> ours;
    std::vector<double> floor;
    std::vector<double> waited;
    for (int round = 0; round < rounds(); ++round) {
        m_events.clear();
        chunks.clear();
        // A pass window of one second: every tick takes what came since the last, so the interval alone sets
        // how long the tail waits.
        start({{"updateIntervalMs", k_interval_ms}, {"passWindowSec", 1.0}, {"skipSilence", true}});
        // Offsets spread evenly over the interval (golden-ratio steps), the same in every run.
        const double offset = std::fmod(0.618034 * round, 1.0) * static_cast<double>(k_interval_ms);
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(offset * 1000)));
        play(m_speech);
        const Clock::time_point end_of_speech = m_raw->last_sound();
        const auto last = last_after_quiet("live_segment", std::chrono::milliseconds(3 * k_interval_ms));
        stop();
        ASSERT_TRUE(last) << "no live_segment in round " << round;
        const auto chunk = chunks.last_before(*last);
        ASSERT_TRUE(chunk) << "no chunk seen before the last live_segment in round " << round;
        const double wait = ms_between(end_of_speech, chunk->first);
        const double decode = decode_once(chunk->second);
        ours.push_back(ms_between(end_of_speech, *last));
        waited.push_back(wait);
        floor.push_back(wait + decode);
        std::printf(
            "round %d (offset %.0f ms): end of speech to last segment %.0f ms; to the tick that wrote the "
            "last chunk %.0f ms + its decode %.0f ms\n",
            round + 1, offset, ours.back(), wait, decode);
    }
    std::printf(
        "chunk path: end of speech to last segment %.0f ms; to the last chunk's tick %.0f ms, with its "
        "decode %.0f ms\n",
        bench::median(ours), bench::median(waited), bench::median(floor));
    // The same chunk, taken at the same tick and decoded by the same sidecar: what the session adds is the rest.
    bench::print_paired("live chunk path: end of speech to last segment", ours, floor, "ms",
                        bench::Baseline::like_for_like,
                        fmt::format("{:.2f}", (bench::median(floor) + 150.0) / bench::median(floor)));
}

TEST_F(LiveLatency, StreamingPathEndOfSpeechToEndpoint) {
    const fs::path models = m_dir / "streaming-models";
    ASSERT_TRUE(write_models(models, {"lstm_transducer=sherpa-onnx-streaming-zipformer-en-2023-06-26"}));
    use_models_folder(models);

    // The recogniser alone, fed the speech and then quiet in poll-sized steps: how much quiet its endpoint
    // needs, and what one step's decode costs.
    const Result<live::StreamingModelChoice> choice = live::streaming_model_choice("zipformer", std::nullopt);
    ASSERT_TRUE(choice.ok());
    const auto recognizer = engines::build_streaming_recognizer(
        models / "sherpa-onnx-streaming-zipformer-en-2023-06-26", "cpu", choice->label);
    ASSERT_TRUE(recognizer.ok()) << recognizer.error().chain();
    const WavContent speech = read_wav(m_speech);
    std::vector<float> mono(speech.samples.size() / speech.spec.channels);
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = speech.samples[i * speech.spec.channels];
    const auto rate = static_cast<std::int32_t>(speech.spec.sample_rate);
    const std::size_t step = speech.spec.sample_rate / 4;  // one poll's worth
    // As the session's poll loop: feed a step, look for an endpoint, reset after one. The quiet needed is the
    // audio from the end of speech to the first endpoint at or after it.
    std::vector<float> audio = mono;
    audio.resize(mono.size() + 40 * step, 0.0F);
    double quiet_needed_ms = -1.0;
    std::vector<double> step_decode;
    for (int round = 0; round < rounds(); ++round) {
        auto stream = (*recognizer)->create_stream();
        ASSERT_TRUE(stream.ok());
        for (std::size_t at = 0; at < audio.size(); at += step) {
            const auto begin = Clock::now();
            ASSERT_TRUE((*recognizer)->accept_and_decode(*stream, rate, std::span(audio).subspan(at, step)).ok());
            step_decode.push_back(ms_between(begin, Clock::now()));
            if (!(*recognizer)->is_endpoint(*stream)) continue;
            (*recognizer)->reset(*stream);
            if (at + step >= mono.size()) {
                quiet_needed_ms = static_cast<double>(at + step - mono.size()) * 1000.0 / speech.spec.sample_rate;
                break;
            }
        }
        ASSERT_GE(quiet_needed_ms, 0.0) << "the recogniser never reached an endpoint after the speech";
    }

    std::vector<double> ours;
    for (int round = 0; round < rounds(); ++round) {
        m_events.clear();
        start({{"streamingEngine", "zipformer"}});
        play(m_speech);
        const Clock::time_point end_of_speech = m_raw->last_sound();
        // Every endpoint empties the partial, whether or not its utterance had text to send as a segment.
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        stop();
        std::optional<Clock::time_point> endpoint;
        for (const auto& e : m_events.emitted("live_partial")) {
            if (e.payload["text"] == "" && e.at >= end_of_speech) {
                endpoint = e.at;
                break;
            }
        }
        ASSERT_TRUE(endpoint) << "no endpoint after the speech in round " << round;
        ours.push_back(ms_between(end_of_speech, *endpoint));
    }
    const double baseline = quiet_needed_ms + 250.0 + bench::median(step_decode);
    std::printf(
        "streaming path: end of speech to endpoint %.0f ms; quiet needed %.0f ms + poll 250 ms + decode %.1f ms\n",
        bench::median(ours), quiet_needed_ms, bench::median(step_decode));
    // Worked out from the recogniser alone: a bound the session cannot beat, not a run of the same work.
    bench::print_result("live streaming path: end of speech to endpoint", bench::median(ours), baseline, "ms",
                        bench::Baseline::bound, fmt::format("{:.2f}", (baseline + 150.0) / baseline));
}

TEST_F(LiveLatency, ToneOnsetToLevel) {
    const fs::path tone = m_dir / "tone.wav";
    write_sine_wav(tone, audio::WavSpec{}, 440.0, 0.6, 0.8);
    RawCapture& raw = *m_raw;
    start({{"liveTranscribe", false}});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // both captures running
    std::vector<double> ours;
    std::vector<double> baseline;
    for (int round = 0; round < rounds() * 2; ++round) {
        const std::size_t levels = m_events.count("live_level");
        raw.arm();
        const Clock::time_point onset = Clock::now();
        std::thread player([&] { play(tone); });
        std::optional<Clock::time_point> loud;
        for (std::size_t n = levels + 1; !loud; ++n) {
            const auto seen = m_events.wait_for("live_level", n);
            if (seen.size() < n) break;
            if (seen[n - 1].payload["rms"].get<double>() > 0.1) loud = seen[n - 1].at;
        }
        player.join();
        ASSERT_TRUE(loud) << "the level never rose in round " << round;
        ASSERT_TRUE(raw.loud_at()) << "the raw capture never heard the tone";
        ours.push_back(ms_between(onset, *loud));
        baseline.push_back(ms_between(onset, *raw.loud_at()));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the level falls back
    }
    stop();
    const double b = bench::median(baseline);
    std::printf("level: tone onset to live_level %.0f ms; to the raw capture %.0f ms\n", bench::median(ours), b);
    bench::print_paired("live level: tone onset to live_level", ours, baseline, "ms", bench::Baseline::like_for_like,
                        fmt::format("{:.2f}", (b + 120.0) / b));
}

}  // namespace
}  // namespace orlavinth::test
