// extract_audio_chunk through its command entry, with the real ffmpeg decoding the input.
#include <gtest/gtest.h>

#include "app_env/paths.hpp"
#include "audio/ffmpeg.hpp"
#include "cmd/audio_chunk_cmd.hpp"
#include "integration/audio/audio_test_util.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"
#include "unit/audio/fake_audio_devices.hpp"

namespace orlavinth::cmd::audio_chunk_cmd {
namespace {

namespace fs = std::filesystem;

// Runs the extract_audio_chunk command through an Invoker and compares the WAV it writes with a
// direct decode of the same input by load_audio_for_asr. TMPDIR points at the fixture's own folder
// while the command runs, so the chunks land there. One test pins the range checks and the
// clamping sample by sample, the other the name, place, length and tone of a chunk at two input
// rates.
class ExtractAudioChunk : public ::testing::Test {
protected:
    test::Answer extract(const std::string& path, double start, double end) {
        const Json args = {{"audioPath", path}, {"startSec", start}, {"endSec", end}};
        return m_app.call("extract_audio_chunk", args);
    }

    test::TempDir m_dir;
    // Has to stay between its neighbours: m_dir supplies the path, and m_app is built and
    // destroyed while the override is in force.
    test::ScopedEnv m_tmpdir{"TMPDIR", m_dir.path().string()};
    test::Invoker m_app;
};

TEST_F(ExtractAudioChunk, RangesAreCheckedAndClampedToTheFile) {
    const fs::path input = m_dir / "two_seconds.wav";
    test::write_sine_wav(input, {1, 16000, 16, audio::SampleKind::integer}, 440.0, 2.0);
    // The reference passes through the same decoder as the command, so samples can be compared for
    // equality; 2 s at 16000 Hz give the 32000 asserted next, which keeps the ranges below in
    // bounds.
    const std::vector<float> decoded = audio::load_audio_for_asr(input)->samples;
    ASSERT_EQ(decoded.size(), 32000U);

    // Positions are seconds times 16000: 1.5 to 10.0 starts at 24000 and is cut at 32000, leaving
    // 8000. The order of start and end is checked before clamping, so 2.5 to 2.5 gets the first
    // message although it also lies past the end.
    const struct {
        double start;
        double end;
        std::optional<std::string> message;
        std::size_t first = 0;  // expected range of the decode when it succeeds
        std::size_t count = 0;
    } cases[] = {
        {2.5, 2.5, "Invalid range: end_sec (2.5) must be > start_sec (2.5)"},
        {3.0, 1.0, "Invalid range: end_sec (1) must be > start_sec (3)"},
        {0.1, -0.2, "Invalid range: end_sec (-0.2) must be > start_sec (0.1)"},
        {5.0, 6.0, "Chunk range is empty after clamping"},
        {1.5, 10.0, std::nullopt, 24000, 8000},
        {-1.0, 0.5, std::nullopt, 0, 8000},
        {0.25, 0.75, std::nullopt, 4000, 8000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " .. " << c.end);
        const test::Answer reply = extract(input.string(), c.start, c.end);
        if (c.message) {
            EXPECT_FALSE(reply.ok);
            EXPECT_EQ(reply.value, *c.message);
            continue;
        }
        ASSERT_TRUE(reply.ok) << reply.value.dump();
        const test::WavContent chunk = test::read_wav(reply.value.get<std::string>());
        EXPECT_EQ(chunk.spec, (audio::WavSpec{1, 16000, 32, audio::SampleKind::floating}));
        EXPECT_EQ(chunk.samples, std::vector<float>(decoded.begin() + static_cast<std::ptrdiff_t>(c.first),
                                                    decoded.begin() + static_cast<std::ptrdiff_t>(c.first + c.count)));
    }

    const test::Answer missing = extract((m_dir / "absent.wav").string(), 0.0, 1.0);
    EXPECT_FALSE(missing.ok);
    // With position 0, rfind can match only at the start, which makes this a prefix test; ffmpeg's
    // own text after it is left open.
    EXPECT_EQ(missing.value.get<std::string>().rfind("Failed to read audio file: ffmpeg normalization failed: ", 0), 0U)
        << missing.value;
}

TEST_F(ExtractAudioChunk, TheFirstSecondHolds16000SamplesWhateverTheInputRate) {
    for (const std::uint32_t rate : {16000U, 44100U}) {
        SCOPED_TRACE(rate);
        const fs::path input = m_dir / ("in" + std::to_string(rate) + ".wav");
        test::write_sine_wav(input, {2, rate, 16, audio::SampleKind::integer}, 440.0, 1.5);
        const test::Answer reply = extract(input.string(), 0.0, 1.0);
        ASSERT_TRUE(reply.ok) << reply.value.dump();

        const fs::path chunk = reply.value.get<std::string>();
        // Left in the temporary root itself for the caller, under a random number.
        EXPECT_EQ(chunk.parent_path(), app_env::temp_root());
        EXPECT_TRUE(test::has_shape(chunk.filename().string(), "orlavinth_chunk_", 0, test::is_digit, ".wav")) << chunk;
        const test::WavContent content = test::read_wav(chunk);
        EXPECT_EQ(content.samples.size(), 16000U);
        // Both input channels carry the same sine, so mixing them to mono keeps the amplitude of
        // 0.5.
        EXPECT_NEAR(test::tone_level(content.samples, 16000.0, 440.0), 0.5, 0.05);
    }
}

}  // namespace
}  // namespace orlavinth::cmd::audio_chunk_cmd
