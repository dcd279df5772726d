// The ffmpeg runner against the real ffmpeg and against fake ones on PATH.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "app_env/paths.hpp"
#include "audio/ffmpeg.hpp"
#include "base/process.hpp"
#include "integration/audio/audio_test_util.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::audio {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

// Runs `decode` on a thread of its own, then `meanwhile` here, and returns what `decode` returned. A liveness bound,
// not a speed test: when it has not returned within a minute, every child is ended so that it does, and `hung`
// says so.
template <typename Decode, typename Meanwhile = void (*)()>
std::invoke_result_t<Decode> decode_or_end_children(
    Decode decode, bool& hung, Meanwhile meanwhile = [] {}) {
    // The future must be taken before the promise moves into the thread, because `done` holds no
    // state here afterwards.
    std::promise<std::invoke_result_t<Decode>> done;
    auto result = done.get_future();
    // Nobody joins this thread; the future is the only link to it. `decode` has to report failure
    // through its return value, since an exception leaving the thread would end the whole process.
    std::thread([done = std::move(done), decode = std::move(decode)]() mutable { done.set_value(decode()); }).detach();
    meanwhile();
    hung = result.wait_for(std::chrono::seconds(60)) != std::future_status::ready;
    // Ending the children unblocks a `decode` that waits for one, so that get() below can return.
    if (hung) process::kill_all_children(process::AfterKillAll::allow_spawn);
    return result.get();
}

// A missing file gives an empty list, which the callers' comparisons then reject. An argument that
// contained a newline would count as two lines.
std::vector<std::string> read_lines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Each test works in its own folder: tmp receives what the decoder writes, bin holds a fake
// ffmpeg, media the inputs. Keeping inputs out of tmp lets day_files() show only what a decode
// left behind. PATH stays untouched until fake_ffmpeg() is called, so the other decodes run with
// the real program.
class Ffmpeg : public ::testing::Test {
protected:
    // The real ffmpeg is looked up first, while PATH cannot yet lead to a fake one. TMPDIR already
    // names tmp at this point, because members are built before SetUp runs, but the folder itself
    // is made only here.
    void SetUp() override {
        (void)test::real_ffmpeg();
        fs::create_directories(m_dir / "tmp");
        fs::create_directories(m_dir / "bin");
        fs::create_directories(m_dir / "media");
    }

    // Files left in the dated temporary folder.
    std::vector<fs::path> day_files() const {
        // The paths are collected into a vector, so a caller may delete the files while looping
        // over the result. directory_iterator throws when the folder does not exist.
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(app_env::day_temp_folder())) out.push_back(e.path());
        return out;
    }

    // Puts a script called ffmpeg first on PATH.
    void fake_ffmpeg(const std::string& body) {
        test::write_script(m_dir / "bin" / "ffmpeg", body);
        // emplace destroys the old ScopedEnv before it builds the new one, so a second call saves
        // the original PATH again and not the previous fake one. The system folders stay behind
        // bin because the scripts need cp, head, tr and the like.
        m_path.emplace("PATH", (m_dir / "bin").string() + ":/usr/bin:/bin");
    }

    // A fake ffmpeg that logs its arguments, one per line, and runs the real one.
    fs::path logging_ffmpeg() {
        const fs::path log = m_dir / "argv.log";
        // The log is removed at the start of each run, so it holds the arguments of the latest run
        // only. The real program is called by the path that real_ffmpeg() gave, since the bare
        // name would find this script again, and exec passes its exit status on unchanged.
        fake_ffmpeg("rm -f '" + log.string() + "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log.string() +
                    "'; done\nexec '" + test::real_ffmpeg() + "' \"$@\"");
        return log;
    }

    fs::path media(const std::string& name) const { return m_dir / "media" / name; }

    test::TempDir m_dir;
    ScopedEnv m_tmpdir{"TMPDIR", (m_dir / "tmp").string()};
    // Empty until a fake is installed; its destruction at the end of the test puts PATH back.
    std::optional<ScopedEnv> m_path;
};

// Every input carries the same 440 Hz tone at amplitude 0.5, so one set of checks fits all bit
// depths, rates, channel counts and codecs.
TEST_F(Ffmpeg, DecodesAnyMediaTo16kMonoSamples) {
    const fs::path tone = media("tone48k.wav");
    test::write_sine_wav(tone, {1, 48000, 16, audio::SampleKind::integer}, 440.0, 1.0);
    test::write_sine_wav(media("u8.wav"), {2, 44100, 8, audio::SampleKind::integer}, 440.0, 1.0);
    test::write_sine_wav(media("s16.wav"), {2, 44100, 16, audio::SampleKind::integer}, 440.0, 1.0);
    test::write_sine_wav(media("s24.wav"), {1, 48000, 24, audio::SampleKind::integer}, 440.0, 1.0);
    test::write_sine_wav(media("s32.wav"), {1, 22050, 32, audio::SampleKind::integer}, 440.0, 1.0);
    test::write_sine_wav(media("f32.wav"), {2, 48000, 32, audio::SampleKind::floating}, 440.0, 1.0);
    test::write_sine_wav(media("six.wav"), {6, 48000, 16, audio::SampleKind::integer}, 440.0, 1.0);
    const std::string ff = test::real_ffmpeg();
    test::run_ok({ff, "-v", "error", "-i", tone.string(), media("tone.flac").string()});
    test::run_ok({ff, "-v", "error", "-i", tone.string(), "-c:a", "libmp3lame", media("tone.mp3").string()});
    // The clip has a video stream beside the sound, so the decode must pick the audio out of it.
    test::run_ok({ff, "-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-i", tone.string(),
                  "-c:v", "mpeg4", "-c:a", "aac", "-shortest", media("clip.mp4").string()});

    for (const char* name :
         {"u8.wav", "s16.wav", "s24.wav", "s32.wav", "f32.wav", "six.wav", "tone.flac", "tone.mp3", "clip.mp4"}) {
        SCOPED_TRACE(name);
        Result<DecodedAudio> audio = load_audio_for_asr(media(name));
        ASSERT_TRUE(audio.ok()) << audio.error().message();
        EXPECT_EQ(audio->sample_rate, 16000U);
        // Encoders add a little padding; the length stays one second.
        EXPECT_NEAR(static_cast<double>(audio->samples.size()), 16000.0, 16000.0 * 0.05);
        // A rate mistake shows up here: 48 kHz samples taken for 16 kHz would move the tone to
        // about 147 Hz and leave nearly nothing at 440.
        EXPECT_NEAR(test::tone_level(audio->samples, 16000.0, 440.0), 0.5, 0.06);
        EXPECT_LT(test::tone_level(audio->samples, 16000.0, 1000.0), 0.02);
    }
    // The temporary files of all nine successful decodes are gone.
    EXPECT_TRUE(day_files().empty());
}

TEST_F(Ffmpeg, RealSpeechDecodesToItsSamplesOver32767) {
    const fs::path samples = test::test_env("ORLAVINTH_SAMPLES_DIR");
    Result<DecodedAudio> wav_audio = load_audio_for_asr(samples / "jfk.wav");
    ASSERT_TRUE(wav_audio.ok()) << wav_audio.error().message();
    Result<audio::WavReader> reader = audio::WavReader::open(samples / "jfk.wav");
    ASSERT_TRUE(reader.ok());
    // The exact comparison below holds only when ffmpeg has nothing to resample or mix, so the
    // format of the sample file is made certain first.
    ASSERT_EQ(reader->spec(), (audio::WavSpec{1, 16000, 16, audio::SampleKind::integer}));
    const std::vector<std::int16_t> raw = *reader->read_i16();
    ASSERT_EQ(wav_audio->samples.size(), raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Equality is exact on purpose, as both sides do the same float division. A divisor of
        // 32768 would already differ: 16384 would give 0.5 and not about 0.500015.
        ASSERT_EQ(wav_audio->samples[i], static_cast<float>(raw[i]) / 32767.0F) << i;
    }

    Result<DecodedAudio> mp3_audio = load_audio_for_asr(samples / "jfk.mp3");
    ASSERT_TRUE(mp3_audio.ok()) << mp3_audio.error().message();
    // Lossy coding changes the samples and may pad the ends, so only the length within 2 percent
    // and a loudness above silence are compared.
    EXPECT_NEAR(static_cast<double>(mp3_audio->samples.size()), static_cast<double>(raw.size()),
                static_cast<double>(raw.size()) * 0.02);
    EXPECT_GT(test::rms(mp3_audio->samples), 0.02);
}

TEST_F(Ffmpeg, FullScaleSamplesAreDividedBy32767WithoutClamping) {
    const std::vector<std::int16_t> values = {-32768, 32767, 0, 16384, -1};
    {
        // The inner block ends the writer's life before the decode opens the file.
        Result<audio::WavWriter> w =
            audio::WavWriter::create(media("edges.wav"), {1, 16000, 16, audio::SampleKind::integer});
        ASSERT_TRUE(w.ok());
        ASSERT_TRUE(w->write(std::span(values)).ok());
    }
    Result<DecodedAudio> audio = load_audio_for_asr(media("edges.wav"));
    ASSERT_TRUE(audio.ok()) << audio.error().message();
    ASSERT_EQ(audio->samples.size(), values.size());
    // -32768 / 32767 is about -1.0000305. The check after this one makes sure that the value was
    // not cut to -1, which the float tolerance here might let pass.
    EXPECT_FLOAT_EQ(audio->samples[0], -1.0000305F);
    EXPECT_LT(audio->samples[0], -1.0F);
    EXPECT_EQ(audio->samples[1], 1.0F);
    EXPECT_EQ(audio->samples[2], 0.0F);
    EXPECT_EQ(audio->samples[3], 16384.0F / 32767.0F);

    // Silence is samples of zero, not an error.
    test::run_ok({test::real_ffmpeg(), "-v", "error", "-f", "lavfi", "-i", "anullsrc=r=16000:cl=mono", "-t", "0.5",
                  media("silence.wav").string()});
    Result<DecodedAudio> silence = load_audio_for_asr(media("silence.wav"));
    ASSERT_TRUE(silence.ok()) << silence.error().message();
    // Half a second at 16000 Hz.
    EXPECT_EQ(silence->samples.size(), 8000U);
    EXPECT_EQ(test::rms(silence->samples), 0.0);
}

TEST_F(Ffmpeg, ConvertsThroughANamedTemporaryWithAbsolutePathsAndDeletesIt) {
    // The fake stays in place for both names, and each run replaces the log of the one before.
    const fs::path log = logging_ffmpeg();
    // Relative names: "-x" must reach ffmpeg as a path, not an option.
    const fs::path work = m_dir / "media";
    // The current folder belongs to the whole process, so it is kept here and put back after the
    // loop.
    const fs::path old_cwd = fs::current_path();
    fs::current_path(work);
    // The stem "a.b" shows that only the last extension is dropped when the temporary file is
    // named.
    for (const auto& [name, stem] : {std::pair{"a.b.wav", "a.b"}, std::pair{"-lead.wav", "-lead"}}) {
        SCOPED_TRACE(name);
        test::write_sine_wav(work / name, {1, 8000, 16, audio::SampleKind::integer}, 440.0, 0.25);
        Result<DecodedAudio> audio = load_audio_for_asr(name);
        ASSERT_TRUE(audio.ok()) << audio.error().message();
        // 0.25 s at the output rate: the 2000 samples of the 8000 Hz input become 4000.
        EXPECT_EQ(audio->samples.size(), 4000U);

        const std::vector<std::string> argv = read_lines(log);
        // Eight fixed arguments, the output path and four flags make 13. The count is asserted
        // first because the checks below index into the list; argv[8] is what a fake script sees
        // as $9.
        ASSERT_EQ(argv.size(), 13U);
        const std::vector<std::string> fixed = {"-i",       (work / name).string(), "-ar", "16000", "-ac", "1", "-c:a",
                                                "pcm_s16le"};
        EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.begin() + 8), fixed);
        const fs::path temp = argv[8];
        EXPECT_EQ(temp.parent_path(), app_env::day_temp_folder());
        EXPECT_TRUE(test::has_shape(temp.filename().string(), std::string("orlavinth_asr_") + stem + "_", 6,
                                    test::is_alnum, ".wav"))
            << temp;
        EXPECT_EQ(std::vector<std::string>(argv.begin() + 9, argv.end()),
                  (std::vector<std::string>{"-hide_banner", "-y", "-loglevel", "error"}));
        EXPECT_FALSE(fs::exists(temp));
    }
    fs::current_path(old_cwd);
    EXPECT_TRUE(day_files().empty());
}

TEST_F(Ffmpeg, FailuresGiveTheirMessages) {
    { std::ofstream(media("junk.wav")) << "this is not audio\n"; }
    Result<DecodedAudio> junk = load_audio_for_asr(media("junk.wav"));
    ASSERT_FALSE(junk.ok());
    // ffmpeg's own words vary; the frame around them and the argument list do not.
    const std::string& message = junk.error().message();
    const std::string head = "ffmpeg normalization failed: unable to convert file: \"";
    // ffmpeg's words are quoted in escaped form, so this looks for a backslash followed by the
    // letter n, not for a line break. The list after it ends at the opening quote of the output
    // path, whose random part cannot be written down here.
    const std::string args_head = "\\n\" args: [\"-i\", \"" + media("junk.wav").string() +
                                  "\", \"-ar\", \"16000\", \"-ac\", \"1\", \"-c:a\", \"pcm_s16le\", \"";
    const std::string tail = "\", \"-hide_banner\", \"-y\", \"-loglevel\", \"error\"]";
    ASSERT_EQ(message.rfind(head, 0), 0U) << message;
    const std::size_t args_at = message.find(args_head);
    ASSERT_NE(args_at, std::string::npos) << message;
    // args_head begins with the escaped newline that ends ffmpeg's text. Had ffmpeg written
    // nothing but that newline, it would be found exactly at head.size().
    EXPECT_GT(args_at, head.size()) << "ffmpeg said nothing";
    ASSERT_EQ(message.substr(message.size() - tail.size()), tail) << message;
    // The output path is what remains between args_head and tail, so its length is the whole
    // message less the tail and everything up to the end of args_head.
    const fs::path temp =
        message.substr(args_at + args_head.size(), message.size() - tail.size() - args_at - args_head.size());
    EXPECT_EQ(temp.parent_path(), app_env::day_temp_folder());
    EXPECT_TRUE(test::has_shape(temp.filename().string(), "orlavinth_asr_junk_", 6, test::is_alnum, ".wav")) << temp;

    // A header and no samples.
    { ASSERT_TRUE(audio::WavWriter::create(media("empty.wav"), {1, 16000, 16, audio::SampleKind::integer}).ok()); }
    // No samples at all is an error, whereas silence, which has samples of zero, decodes normally.
    Result<DecodedAudio> empty = load_audio_for_asr(media("empty.wav"));
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().message(), "audio file is empty or unreadable after ffmpeg conversion");

    // The bytes 0xff and 0xfe never occur in UTF-8. The file itself is a valid WAV, so the name
    // alone makes the decode fail.
    const fs::path not_utf8 = m_dir / "media" / std::string("\xff\xfe.wav");
    test::write_sine_wav(not_utf8, {1, 16000, 16, audio::SampleKind::integer}, 440.0, 0.1);
    Result<DecodedAudio> bad_name = load_audio_for_asr(not_utf8);
    ASSERT_FALSE(bad_name.ok());
    EXPECT_EQ(bad_name.error().message(), "ffmpeg normalization failed: tostr");
}

TEST_F(Ffmpeg, UnexpectedOutputOfAFakeFfmpegIsReported) {
    test::write_sine_wav(media("in.wav"), {1, 16000, 16, audio::SampleKind::integer}, 440.0, 0.1);
    test::write_sine_wav(media("8k.wav"), {1, 8000, 16, audio::SampleKind::integer}, 440.0, 0.1);
    // The scripts fail in three ways: a readable WAV at the wrong rate, an output that is no WAV,
    // and a non-zero exit. Messages are compared as prefixes, because the last one goes on with an
    // argument list that holds a random name.
    const struct {
        std::string script;  // the output path is the ninth argument
        std::string message;
        // True also for the script that exits with 1 without writing anything: the temporary file
        // exists before ffmpeg starts.
        bool temp_left;
    } cases[] = {
        {"cp '" + media("8k.wav").string() + "' \"$9\"", "ffmpeg produced unexpected sample rate: 8000", false},
        {"echo garbage > \"$9\"", "failed to read ffmpeg output: no RIFF tag found", true},
        {"echo 'Invalid data found' >&2; exit 1",
         "ffmpeg normalization failed: unable to convert file: \"Invalid data found\\n\" args: [", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        fake_ffmpeg(c.script);
        Result<DecodedAudio> audio = load_audio_for_asr(media("in.wav"));
        ASSERT_FALSE(audio.ok());
        EXPECT_EQ(audio.error().message().substr(0, c.message.size()), c.message);
        EXPECT_EQ(!day_files().empty(), c.temp_left);
        // Leftovers are removed so that the next case judges its own files only.
        for (const fs::path& f : day_files()) fs::remove(f);
    }

    fake_ffmpeg("exit 0");
    // The conversion is called directly with an output path that nothing creates. Through
    // load_audio_for_asr the temporary file would already be there, and its absence could not be
    // seen.
    Result<void> converted = convert_to_wav16k_mono(media("in.wav"), m_dir / "never.wav");
    ASSERT_FALSE(converted.ok());
    EXPECT_EQ(converted.error().message(), "seems like ffmpeg failed for some reason. output not exists");
}

TEST_F(Ffmpeg, AFailingFfmpegThatFloodsItsErrorOutputDoesNotHang) {
    // 102400 bytes are more than a Linux pipe holds by default (64 KiB), so the script blocks on
    // its write unless the runner reads the error output while ffmpeg is still running.
    fake_ffmpeg("head -c 102400 /dev/zero | tr '\\000' x >&2\nexit 1");
    test::write_sine_wav(media("in.wav"), {1, 16000, 16, audio::SampleKind::integer}, 440.0, 0.1);

    bool hung = false;
    Result<DecodedAudio> audio =
        decode_or_end_children([input = media("in.wav")] { return load_audio_for_asr(input); }, hung);
    ASSERT_FALSE(hung) << "the decode hung on ffmpeg's error output";
    ASSERT_FALSE(audio.ok());
    // Of the 102400 characters exactly 1000 reach the message; the closing quote right after them
    // pins the cut.
    const std::string expected =
        "ffmpeg normalization failed: unable to convert file: \"" + std::string(1000, 'x') + "\" args: [\"-i\"";
    EXPECT_EQ(audio.error().message().substr(0, expected.size()), expected);
}

// A long file's decode stops when its job is cancelled: ffmpeg is ended and its temporary file goes.
TEST_F(Ffmpeg, ARaisedAbortEndsTheDecodeAndFfmpeg) {
    const fs::path started = m_dir / "started";
    // The process number is written under another name and then renamed, so once `started` exists
    // it is complete. exec lets sleep take over the shell's number, which makes the number in the
    // file that of the process the runner started.
    fake_ffmpeg("echo $$ > '" + started.string() + ".tmp'; mv '" + started.string() + ".tmp' '" + started.string() +
                "'; exec sleep 600");
    test::write_sine_wav(media("in.wav"), {1, 16000, 16, audio::SampleKind::integer}, 440.0, 0.1);

    std::atomic<bool> abort{false};
    bool hung = false;
    Result<AsrAudio> audio =
        decode_or_end_children([&abort, input = media("in.wav")] { return AsrAudio::decode(input, &abort); }, hung,
                               [&] {
                                   // A liveness bound, not a speed test.
                                   for (int i = 0; i < 600 && !fs::exists(started); ++i)
                                       std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                   // Raised even when the script has not shown up after 600 waits
                                   // of 100 ms, so that the decode is asked to stop in either
                                   // case.
                                   abort = true;
                               });
    // Checked before the rest, since a cancel that came before ffmpeg started would say nothing
    // about ending it.
    ASSERT_TRUE(fs::exists(started)) << "the fake ffmpeg never ran";
    ASSERT_FALSE(hung) << "the decode went on after the abort";
    ASSERT_FALSE(audio.ok());
    EXPECT_EQ(audio.error().message(), k_decode_cancelled);
    EXPECT_TRUE(day_files().empty());
    pid_t pid = 0;
    std::ifstream(started) >> pid;
    // Signal 0 sends nothing and only asks whether the process exists. An ended child that nobody
    // has waited for still counts as existing, so this also requires the runner to reap it. Had
    // the number not been read, pid would be 0, meaning the test's own group, and the check would
    // fail too.
    EXPECT_NE(::kill(pid, 0), 0) << "ffmpeg still runs";
}

TEST_F(Ffmpeg, IsFoundOnPathThenInTheCurrentFolder) {
    const fs::path old_cwd = fs::current_path();
    const fs::path cwd = m_dir / "cwd";
    fs::create_directories(cwd);
    fs::current_path(cwd);
    // Both places hold an ffmpeg at first, so the first lookup shows that PATH wins over the
    // current folder.
    test::write_script(cwd / "ffmpeg", "exit 0");
    test::write_script(m_dir / "bin" / "ffmpeg", "exit 0");

    {
        ScopedEnv path("PATH", (m_dir / "bin").string());
        EXPECT_EQ(*find_ffmpeg(), m_dir / "bin" / "ffmpeg");
    }
    {
        // The media folder has no ffmpeg, which leaves the current folder as the only place to
        // find one.
        ScopedEnv path("PATH", (m_dir / "media").string());
        EXPECT_EQ(*find_ffmpeg(), cwd / "ffmpeg");
        fs::remove(cwd / "ffmpeg");
        fs::create_directory(cwd / "ffmpeg");  // a folder does not count
        Result<fs::path> none = find_ffmpeg();
        ASSERT_FALSE(none.ok());
        EXPECT_EQ(none.error().message(), "ffmpeg not found");

        // None of the inputs named from here on exist, yet the message is about ffmpeg: the lookup
        // comes before any complaint about the files. The decode puts its own prefix before the
        // message, the merge passes it on as it is.
        Result<DecodedAudio> audio = load_audio_for_asr(media("whatever.wav"));
        ASSERT_FALSE(audio.ok());
        EXPECT_EQ(audio.error().message(), "ffmpeg normalization failed: ffmpeg not found");
        Result<void> merged = merge_wav_files(media("a.wav"), media("b.wav"), media("c.wav"));
        ASSERT_FALSE(merged.ok());
        EXPECT_EQ(merged.error().message(), "ffmpeg not found");
    }
    fs::current_path(old_cwd);
}

TEST_F(Ffmpeg, MergeMixesTwoInputsIntoTwoChannelsAsLongAsTheShorter) {
    // The inputs differ in length, rate of the tone, channel count and sample type, so the mix
    // shows which length wins and whether both tones arrive.
    test::write_sine_wav(media("long.wav"), {1, 48000, 32, audio::SampleKind::floating}, 440.0, 1.0);
    test::write_sine_wav(media("short.wav"), {2, 48000, 16, audio::SampleKind::integer}, 1000.0, 0.5);
    const fs::path log = logging_ffmpeg();
    ASSERT_TRUE(merge_wav_files(media("long.wav"), media("short.wav"), media("mix.wav")).ok());

    // The output path goes to ffmpeg as given, with no temporary file in between.
    EXPECT_EQ(read_lines(log),
              (std::vector<std::string>{"-i", media("long.wav").string(), "-i", media("short.wav").string(),
                                        "-filter_complex", "amix=inputs=2:duration=shortest", "-ac", "2",
                                        media("mix.wav").string(), "-hide_banner", "-y", "-loglevel", "error"}));
    const test::WavContent mix = test::read_wav(media("mix.wav"));
    ASSERT_EQ(mix.spec.channels, 2U);
    // Samples are interleaved, so the total is divided by the two channels before the rate turns
    // it into seconds.
    const double seconds = static_cast<double>(mix.samples.size()) / 2.0 / mix.spec.sample_rate;
    EXPECT_NEAR(seconds, 0.5, 0.03);
    std::vector<float> left;
    for (std::size_t i = 0; i < mix.samples.size(); i += 2) left.push_back(mix.samples[i]);
    // By default amix scales its inputs down to make room for the sum, so each tone comes out well
    // below its original 0.5.
    EXPECT_GT(test::tone_level(left, mix.spec.sample_rate, 440.0), 0.1);
    EXPECT_GT(test::tone_level(left, mix.spec.sample_rate, 1000.0), 0.1);

    Result<void> missing = merge_wav_files(media("long.wav"), media("absent.wav"), media("mix2.wav"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "unable to merge files");
    // Both inputs are valid here; only the output name is not UTF-8.
    Result<void> bad = merge_wav_files(media("long.wav"), media("short.wav"), m_dir / std::string("\xff.wav"));
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message(), "tostr");
}

}  // namespace
}  // namespace orlavinth::audio
