// Recordings from start_record to record_finish over a scripted device layer, with the real ffmpeg (or a
// failing fake one) doing the mix and the conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app_env/paths.hpp"
#include "audio/recording.hpp"
#include "base/logging.hpp"
#include "cmd/audio.hpp"
#include "integration/audio/audio_test_util.hpp"
#include "support/full_disk.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"
#include "unit/audio/fake_audio_devices.hpp"

namespace orlavinth::audio {
namespace {

namespace fs = std::filesystem;

using test::FakeAudioDevices;
using test::ScopedEnv;
namespace pa = platform::audio;

// Length of tone that play() gives each stream. Other numbers rest on it: at 16 kHz a full
// recording is 8000 samples, and play() always sends 50 blocks of 10 ms.
constexpr double k_seconds = 0.5;

// Member order matters here. The folder exists before the variables that point into it, and those
// are set before m_app is built. Destruction runs the other way, so the application goes before
// the folder it writes to. m_events refers into m_app and has to stay below it.
class Recording : public ::testing::Test {
protected:
    // Sends the log to a file in the test folder, in place of any logging an earlier test left installed.
    void log_to_file() {
        logging::reset_logging_for_tests();
        logging::Options options;
        options.filter_variable = "orlavinth=DEBUG";
        options.console_fd = -1;
        options.console_colors = false;
        const Result<void> ready = logging::setup_logging(m_dir / "log.txt", options);
        ASSERT_TRUE(ready.ok()) << ready.error().chain();
    }
    // Ends the file logging and counts the events of the log at `level` with exactly `message`.
    std::size_t logged(std::string_view level, std::string_view message) {
        // The first call ends the logging, so a test reads its log once, after the last event it
        // cares about.
        logging::reset_logging_for_tests();
        std::ifstream in(m_dir / "log.txt");
        std::size_t count = 0;
        for (std::string line; std::getline(in, line);) {
            // With exceptions turned off, a broken line parses to a discarded value. That is not
            // an object, so the line fails the test and the count goes on with the next one.
            const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
            if (!event.is_object()) {
                ADD_FAILURE() << "not a log event: " << line;
                continue;
            }
            if (event.value("level", "") == level &&
                event.value("fields", nlohmann::json::object()).value("message", "") == message)
                ++count;
        }
        return count;
    }

    void SetUp() override {
        (void)test::real_ffmpeg();
        // TMPDIR and HOME already point at these folders through the members above, but nothing
        // has created them until now.
        fs::create_directories(m_dir / "tmp");
        fs::create_directories(m_dir / "home");
        fs::create_directories(m_dir / "bin");
        m_app.states().manage<pa::AudioDevices>(m_devices);
    }
    // A test that failed half-way leaves no logging behind for the next one.
    void TearDown() override { logging::reset_logging_for_tests(); }

    // A capture or render device playing one tone.
    void add_device(pa::Direction direction, pa::StreamFormat format, double tone) {
        // The number in the name is the device's index in both m_devices->devices and m_tones:
        // "dev1" plays m_tones[1]. The two lists must grow and be cleared together, or play()
        // feeds a stream the wrong tone.
        m_devices->devices.push_back(
            FakeAudioDevices::device(direction, "dev" + std::to_string(m_devices->devices.size()), "Device", format));
        m_tones.push_back(tone);
    }

    // The id is the device's position in the list as text, counted over captures and renders
    // alike: a render device added second is asked for as "1".
    static Json device(bool is_input, std::size_t id) {
        return {{"isDefault", false}, {"isInput", is_input}, {"id", std::to_string(id)}, {"name", "Device"}};
    }

    // Without a custom path the argument is left out altogether, not sent as null.
    test::Answer start_record(const Json& devices, bool store, std::optional<std::string> custom = {}) {
        Json args = {{"devices", devices}, {"storeInDocuments", store}};
        if (custom) args["customPath"] = *custom;
        return m_app.call("start_record", args);
    }

    // Feeds each running stream its device's tone in 10 ms blocks; devices marked in `silent` deliver nothing.
    void play(const std::vector<bool>& silent = {}) {
        // A failed ASSERT in here leaves only play(); the calling test runs on and fails at its
        // end.
        for (const auto& [key, stream] : m_devices->streams()) {
            // Streams stay listed after their recording has ended. A test that records several
            // times would otherwise deliver into the closed streams of its earlier rounds.
            if (stream->dropped()) continue;
            const std::size_t index = std::stoul(key.substr(3));
            if (index < silent.size() && silent[index]) continue;
            const pa::StreamFormat f = stream->format();
            const std::vector<float> s = test::sine(m_tones[index], f.sample_rate, f.channels, k_seconds);
            // Counted in single samples, not frames, since the channels are interleaved: 48000 Hz
            // stereo gives 480 * 2 = 960 values for 10 ms.
            const std::size_t block = f.sample_rate / 100 * f.channels;
            for (std::size_t at = 0; at < s.size(); at += block) {
                const std::span<const float> part(s.data() + at, std::min(block, s.size() - at));
                // Samples are handed over in the type the stream was opened with, so the tone is
                // converted from float for the two integer formats.
                if (f.sample_format == pa::SampleFormat::f32) {
                    ASSERT_TRUE(stream->deliver(part));
                } else if (f.sample_format == pa::SampleFormat::i16) {
                    std::vector<std::int16_t> v;
                    for (float x : part) v.push_back(static_cast<std::int16_t>(x * 32767.0F));
                    ASSERT_TRUE(stream->deliver(std::span<const std::int16_t>(v)));
                } else {
                    std::vector<std::int32_t> v;
                    for (float x : part) v.push_back(static_cast<std::int32_t>(x * 2147483647.0F));
                    ASSERT_TRUE(stream->deliver(std::span<const std::int32_t>(v)));
                }
            }
        }
    }

    // Raises stop_record as a window does and waits for `count` record_finish events in all.
    std::vector<platform::Json> stop(std::size_t count = 1) {
        // The count covers the whole test, not this stop alone. A test that records repeatedly
        // passes a running total and takes back(), the newest payload.
        m_events.raise("stop_record");
        std::vector<platform::Json> out;
        for (const auto& e : m_events.wait_for("record_finish", count)) out.push_back(e.payload);
        EXPECT_EQ(out.size(), count);
        return out;
    }

    std::vector<fs::path> day_files() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(app_env::day_temp_folder())) out.push_back(e.path());
        // A directory is listed in no fixed order, so the paths are sorted to let tests compare
        // whole lists.
        std::sort(out.begin(), out.end());
        return out;
    }

    // The device files the streams wrote: ten letters and digits and ".wav".
    std::vector<fs::path> device_like_files() const {
        // The mix of two device files has a name of this shape too, so a merged recording leaves
        // one match here even after its device files are gone.
        std::vector<fs::path> out;
        for (const fs::path& p : day_files())
            if (test::has_shape(p.filename().string(), "", 10, test::is_alnum, ".wav")) out.push_back(p);
        return out;
    }

    // The finished file is 16 kHz mono 16-bit and holds exactly the expected tones.
    void expect_recording(const fs::path& path, const std::vector<double>& present, const std::vector<double>& absent) {
        const test::WavContent rec = test::read_wav(path);
        EXPECT_EQ(rec.spec, (audio::WavSpec{1, 16000, 16, audio::SampleKind::integer}));
        // 5 % either way allows 7600 to 8400 samples, because resampling and mixing need not give
        // exactly 8000. A file cut to one device block or doubled in length still fails.
        EXPECT_NEAR(static_cast<double>(rec.samples.size()), 16000 * k_seconds, 16000 * k_seconds * 0.05);
        // The two limits lie apart on purpose: a tone must be clearly there (above 0.1) or
        // practically gone (below 0.02), and a faint leak between them fails where the tone should
        // be absent.
        for (double f : present) EXPECT_GT(test::tone_level(rec.samples, 16000, f), 0.1) << f << " Hz missing";
        for (double f : absent) EXPECT_LT(test::tone_level(rec.samples, 16000, f), 0.02) << f << " Hz present";
    }

    test::TempDir m_dir;
    ScopedEnv m_tmpdir{"TMPDIR", (m_dir / "tmp").string()};
    ScopedEnv m_home{"HOME", (m_dir / "home").string()};
    ScopedEnv m_config{"XDG_CONFIG_HOME", (m_dir / "config").string()};
    std::shared_ptr<FakeAudioDevices> m_devices = std::make_shared<FakeAudioDevices>();
    std::vector<double> m_tones;
    test::Invoker m_app;
    test::RecordingEvents& m_events = m_app.events();
};

TEST_F(Recording, OneMicrophoneBecomesOneRecFileInTheDatedFolder) {
    add_device(pa::Direction::capture, {1, 48000, pa::SampleFormat::f32}, 440.0);
    // The custom path is passed with storeInDocuments false, and the parent folder checked below
    // shows that it has no effect then.
    ASSERT_TRUE(start_record(Json::array({device(true, 0)}), false, "/ignored/without/storeInDocuments").ok);
    play();
    const platform::Json finish = stop().front();

    const fs::path path = finish["path"].get<std::string>();
    EXPECT_EQ(path.parent_path(), app_env::day_temp_folder());
    EXPECT_TRUE(test::is_recording_name(finish["name"].get<std::string>())) << finish;
    EXPECT_EQ(finish["name"], path.filename().string());
    expect_recording(path, {440.0}, {1000.0});
    EXPECT_EQ(day_files(), std::vector<fs::path>{path});  // the device file is gone
    EXPECT_TRUE(m_devices->streams()[0].second->dropped());

    // The listener removed itself: a second stop does nothing.
    EXPECT_EQ(m_events.listener_count("stop_record"), 0U);
    // The count can be read at once, without waiting, because no listener is left that could start
    // another finish.
    m_events.raise("stop_record");
    EXPECT_EQ(m_events.emitted("record_finish").size(), 1U);
}

TEST_F(Recording, TheFirstTwoDevicesWithSamplesAreMixed) {
    const struct {
        std::string name;
        std::size_t devices;
        std::vector<bool> silent;
        std::vector<double> present;
        std::vector<double> absent;
        std::size_t merged_files;  // the mix stays in the dated folder
    } cases[] = {
        {"both hold samples", 2, {}, {440.0, 1000.0}, {}, 1},
        {"the first is empty", 2, {true, false}, {1000.0}, {440.0}, 0},
        {"the second is empty", 2, {false, true}, {440.0}, {1000.0}, 0},
        {"a third is never used", 3, {}, {440.0, 1000.0}, {1500.0}, 1},
    };
    // All cases share one application, so each begins by clearing the devices and ends by emptying
    // the dated folder; leftovers would spoil the next file count.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_devices->devices.clear();
        m_tones.clear();
        // The three devices differ in rate, channels and sample format, so the mix has to bring
        // 44100 Hz 16-bit stereo and 48000 Hz float stereo together.
        add_device(pa::Direction::capture, {2, 44100, pa::SampleFormat::i16}, 440.0);
        add_device(pa::Direction::render, {2, 48000, pa::SampleFormat::f32}, 1000.0);
        add_device(pa::Direction::capture, {1, 16000, pa::SampleFormat::i32}, 1500.0);
        Json devices = Json::array({device(true, 0), device(false, 1)});
        // The third device is always present but only requested in the last case. There it
        // delivers its 1500 Hz like the others, and the tone must still be missing from the
        // result.
        if (c.devices == 3) devices.push_back(device(true, 2));
        // Finishes of earlier cases stay recorded. In the third case two are already there, so
        // stop() waits for three and back() is the new one.
        const std::size_t before = m_events.emitted("record_finish").size();
        ASSERT_TRUE(start_record(devices, false).ok);
        play(c.silent);
        const platform::Json finish = stop(before + 1).back();
        ASSERT_TRUE(finish["path"].is_string()) << finish;
        expect_recording(finish["path"].get<std::string>(), c.present, c.absent);
        EXPECT_EQ(device_like_files().size(), c.merged_files);
        for (const fs::path& f : day_files()) fs::remove(f);
    }
}

TEST_F(Recording, StoreInDocumentsMovesTheFileIntoTheRecordingsFolder) {
    add_device(pa::Direction::capture, {1, 16000, pa::SampleFormat::i16}, 440.0);
    // Neither this folder nor Documents under the home folder exists yet, so the recording has to
    // create the whole chain before it can move the file.
    const fs::path custom = m_dir / "custom" / "nested";
    const struct {
        std::optional<std::string> custom_path;
        fs::path folder;
    } cases[] = {
        {std::nullopt, m_dir / "home" / "Documents" / "Orlavinth"},
        {custom.string(), custom},
    };
    std::size_t finished = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        ASSERT_TRUE(start_record(Json::array({device(true, 0)}), true, c.custom_path).ok);
        play();
        const platform::Json finish = stop(++finished).back();
        const fs::path path = finish["path"].get<std::string>();
        EXPECT_EQ(path.parent_path(), c.folder);
        expect_recording(path, {440.0}, {});
        // An empty dated folder shows that the file was moved rather than copied and that the
        // device file went as well.
        EXPECT_TRUE(day_files().empty());
    }
}

TEST_F(Recording, TwoRecordingsStoppedTogetherKeepTwoFiles) {
    add_device(pa::Direction::capture, {1, 16000, pa::SampleFormat::f32}, 440.0);
    add_device(pa::Direction::render, {1, 16000, pa::SampleFormat::f32}, 1000.0);
    ASSERT_TRUE(start_record(Json::array({device(true, 0)}), false).ok);
    ASSERT_TRUE(start_record(Json::array({device(false, 1)}), false).ok);
    // One call feeds both recordings, as both streams are open, and the single stop_record event
    // that follows ends both.
    play();
    const std::vector<platform::Json> finished = stop(2);
    ASSERT_EQ(finished.size(), 2U);
    EXPECT_NE(finished[0]["path"], finished[1]["path"]);
    std::vector<double> levels;
    for (const auto& f : finished) {
        const test::WavContent rec = test::read_wav(f["path"].get<std::string>());
        // Positive when the microphone's 440 Hz is the stronger tone, negative when the output's
        // 1000 Hz is. The recordings may finish in either order, so the checks take the larger and
        // the smaller value. Two copies of one recording would give equal signs and fail, and two
        // mixes would both lie near zero.
        levels.push_back(test::tone_level(rec.samples, 16000, 440.0) - test::tone_level(rec.samples, 16000, 1000.0));
    }
    // One holds the microphone's tone, the other the output's.
    EXPECT_GT(std::max(levels[0], levels[1]), 0.3);
    EXPECT_LT(std::min(levels[0], levels[1]), -0.3);
}

TEST_F(Recording, AFailedMergeConvertsTheFirstFile) {
    // This ffmpeg cannot mix; everything else goes to the real one.
    test::write_script(m_dir / "bin" / "ffmpeg",
                       "case \"$*\" in *-filter_complex*) echo 'no mixing here' >&2; exit 1;; esac\nexec '" +
                           test::real_ffmpeg() + "' \"$@\"");
    // Set only after the script has been written, since writing it asks for the real ffmpeg. The
    // script's folder comes first, so a lookup by name finds the script; the system folders stay
    // for the shell.
    ScopedEnv path("PATH", (m_dir / "bin").string() + ":/usr/bin:/bin");
    add_device(pa::Direction::capture, {1, 48000, pa::SampleFormat::f32}, 440.0);
    add_device(pa::Direction::render, {2, 48000, pa::SampleFormat::f32}, 1000.0);
    ASSERT_TRUE(start_record(Json::array({device(true, 0), device(false, 1)}), false).ok);
    play();
    const platform::Json finish = stop().front();
    ASSERT_TRUE(finish["path"].is_string()) << finish;
    // Only the first device's tone survives. The second device's file is given up and, as the next
    // check shows, deleted too.
    expect_recording(finish["path"].get<std::string>(), {440.0}, {1000.0});
    EXPECT_TRUE(device_like_files().empty());
}

TEST_F(Recording, AFailedConversionKeepsTheDeviceFilesAndSaysSo) {
    // Fails on every call, so the mix fails first and then the conversion of the first file that
    // would replace it.
    test::write_script(m_dir / "bin" / "ffmpeg", "echo 'disk full' >&2\nexit 1");
    ScopedEnv path("PATH", (m_dir / "bin").string() + ":/usr/bin:/bin");
    add_device(pa::Direction::capture, {1, 48000, pa::SampleFormat::f32}, 440.0);
    add_device(pa::Direction::render, {2, 44100, pa::SampleFormat::i16}, 1000.0);
    ASSERT_TRUE(start_record(Json::array({device(true, 0), device(false, 1)}), false).ok);
    play();
    const platform::Json finish = stop().front();

    EXPECT_TRUE(finish["path"].is_null()) << finish;
    EXPECT_TRUE(finish["name"].is_null());
    // rfind with position 0 tests for a prefix. The comparison stops after "-i" because the
    // arguments that follow hold paths that change with each run. The line break of ffmpeg's
    // output appears escaped inside the quotes.
    EXPECT_EQ(finish["error"].get<std::string>().rfind("unable to convert file: \"disk full\\n\" args: [\"-i\", ", 0),
              0U)
        << finish;
    ASSERT_EQ(finish["deviceFiles"].size(), 2U);
    for (std::size_t i = 0; i < 2; ++i) {
        const test::WavContent kept = test::read_wav(finish["deviceFiles"][i].get<std::string>());
        // The kept files still have their device's format, so only the first channel is taken: for
        // stereo, samples 0, 2, 4 and so on. Interleaved samples read as mono would put the tone
        // at the wrong frequency.
        const std::vector<float> mono = [&] {
            std::vector<float> m;
            for (std::size_t s = 0; s < kept.samples.size(); s += kept.spec.channels) m.push_back(kept.samples[s]);
            return m;
        }();
        // The files are listed in the order the devices were requested, which lets index i pick
        // the matching tone.
        EXPECT_GT(test::tone_level(mono, kept.spec.sample_rate, m_tones[i]), 0.4);
    }
    // No "Rec_" file is left behind half-made.
    for (const fs::path& f : day_files()) EXPECT_NE(f.filename().string().rfind("Rec_", 0), 0U) << f;
}

TEST_F(Recording, ADeviceFileStopsGrowingAtTheSizeLimitWithOneWarning) {
    // A failed ASSERT inside the helper would only leave the helper; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(log_to_file());

    add_device(pa::Direction::capture, {1, 16000, pa::SampleFormat::i16}, 440.0);
    RecordingOptions recording_options;
    // 3200 bytes are 1600 samples of 16 bits. Each block brings 160 samples, or 320 bytes, so ten
    // blocks fit and the other forty are turned away.
    recording_options.max_device_bytes = 3200;  // 0.1 s
    ASSERT_TRUE(start_recording(m_app.handle(), *m_devices, {{"0", true, "Mic"}}, recording_options).ok());
    play();  // 0.5 s, in 50 blocks
    const platform::Json finish = stop().front();
    const test::WavContent rec = test::read_wav(finish["path"].get<std::string>());
    // An exact count is possible because the device already delivers 16 kHz mono 16-bit, so no
    // resampling changes the length.
    EXPECT_EQ(rec.samples.size(), 1600U);

    // Forty blocks come after the limit, yet only the first may be reported.
    EXPECT_EQ(logged("WARN", "Recording of Mic stopped at the WAV size limit"), 1U);
}

TEST_F(Recording, AFailedWriteIsLoggedOnceAndReportedInTheFinish) {
    ASSERT_NO_FATAL_FAILURE(log_to_file());

    add_device(pa::Direction::capture, {1, 48000, pa::SampleFormat::f32}, 440.0);
    ASSERT_TRUE(start_recording(m_app.handle(), *m_devices, {{"0", true, "Mic"}}, {}).ok());
    // The device file exists as soon as the recording has started. The disk is filled at this
    // point, between opening the file and the first sample, so that the start succeeds and a later
    // write fails.
    const std::vector<fs::path> files = device_like_files();
    ASSERT_EQ(files.size(), 1U);
    ASSERT_TRUE(test::fill_disk_under(files[0]));
    play();  // 0.5 s of 32-bit samples: more than the writer buffers, so it writes while recording
    // A write error does not hold back the finish: the event still arrives and carries the error,
    // which has to name both the device and the system's reason.
    const platform::Json finish = stop().front();

    ASSERT_TRUE(finish.contains("writeError")) << finish;
    const std::string error = finish["writeError"].get<std::string>();
    EXPECT_NE(error.find("Mic"), std::string::npos) << error;
    EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
    // The failure repeats for every later block; the log names it once, as the finish reports it.
    EXPECT_EQ(logged("ERROR", error), 1U);
}

}  // namespace
}  // namespace orlavinth::audio
