// The built-in WAV reader against ffmpeg, which decodes every other upload: the same WAV must give the same samples
// whichever path it takes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/wav_reader.hpp"
#include "base/unique_fd.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::test {
namespace {

const char* const ffmpeg = "/usr/bin/ffmpeg";

// Runs ffmpeg with these arguments after "-nostdin -hide_banner -loglevel error -y".
void run_ffmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y"});
    const ChildResult r = run_child(args);
    ASSERT_TRUE(r.succeeded()) << r.describe() << ": " << r.err;
}

std::vector<float> read_f32(const std::filesystem::path& path) {
    std::vector<float> samples(std::filesystem::file_size(path) / sizeof(float));
    std::ifstream(path, std::ios::binary)
        .read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    return samples;
}

// ffmpeg's decoding and resampling; two channels averaged (its own "-ac 1" scales by 1/sqrt(2) instead).
std::vector<float> ffmpeg_samples(const std::filesystem::path& wav, int channels, const std::filesystem::path& raw) {
    std::vector<std::string> args{"-i", wav.string(), "-vn"};
    if (channels == 2) args.insert(args.end(), {"-af", "pan=mono|c0=0.5*c0+0.5*c1"});
    args.insert(args.end(), {"-ac", "1", "-ar", "16000", "-f", "f32le", raw.string()});
    run_ffmpeg(args);
    return read_f32(raw);
}

std::vector<float> reader_samples(const std::filesystem::path& wav) {
    const orlavinth::process::UniqueFd fd(::open(wav.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(fd.valid()) << wav;
    const nolt::WavProbe probe = nolt::probe_wav(fd.get());
    EXPECT_EQ(probe.kind, nolt::WavKind::readable) << probe.detail;
    if (probe.kind != nolt::WavKind::readable) return {};
    auto samples = nolt::read_wav(fd.get(), probe.format);
    EXPECT_TRUE(samples.ok()) << samples.error().message;
    return samples ? std::move(samples).value() : std::vector<float>{};
}

struct Difference {
    float max_abs = 0.0f;
    std::size_t at = 0;
};

// Largest difference over [skip, size - skip): resamplers may treat the first and last few samples differently.
Difference compare(const std::vector<float>& a, const std::vector<float>& b, std::size_t skip) {
    Difference d;
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = skip; i + skip < n; ++i) {
        const float diff = std::fabs(a[i] - b[i]);
        if (diff > d.max_abs) d = {diff, i};
    }
    return d;
}

struct FormatCase {
    const char* name;
    const char* codec;
    int rate;
    int channels;
    float tolerance;      // rounding (one 16-bit step where ffmpeg mixes in 16 bits), or resampling for other rates
    std::size_t edge;     // samples at either end left out of the comparison
    int right_hz = 1250;  // tone of the second channel; above 8 kHz it must not fold back into the speech band
};

void PrintTo(const FormatCase& c, std::ostream* os) {  // NOLINT(readability-identifier-naming)
    *os << c.name;
}

class WavReaderMatchesFfmpeg : public ::testing::TestWithParam<FormatCase> {
protected:
    TempDir m_dir;
};

TEST_P(WavReaderMatchesFfmpeg, GivesTheSameSamples) {
    const FormatCase& c = GetParam();
    const auto wav = m_dir / "in.wav";
    // A different tone per channel, so that a wrong channel order or downmix shows.
    const std::string rate = ":sample_rate=" + std::to_string(c.rate) + ":duration=1.5";
    const std::string left = "sine=frequency=440" + rate;
    const std::string right = "sine=frequency=" + std::to_string(c.right_hz) + rate;
    if (c.channels == 1) {
        run_ffmpeg({"-f", "lavfi", "-i", left, "-c:a", c.codec, wav.string()});
    } else {
        run_ffmpeg({"-f", "lavfi", "-i", left, "-f", "lavfi", "-i", right, "-filter_complex",
                    "[0:a][1:a]amerge=inputs=2", "-c:a", c.codec, wav.string()});
    }
    const std::vector<float> expected = ffmpeg_samples(wav, c.channels, m_dir / "ffmpeg.f32");
    const std::vector<float> actual = reader_samples(wav);

    ASSERT_FALSE(expected.empty());
    EXPECT_LE(std::max(actual.size(), expected.size()) - std::min(actual.size(), expected.size()), 1u)
        << "reader " << actual.size() << " samples, ffmpeg " << expected.size();
    const Difference d = compare(actual, expected, c.edge);
    EXPECT_LE(d.max_abs, c.tolerance) << "at sample " << d.at;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, WavReaderMatchesFfmpeg,
    ::testing::Values(
        FormatCase{"u8", "pcm_u8", 16000, 1, 1e-6f, 0}, FormatCase{"s16", "pcm_s16le", 16000, 1, 1e-6f, 0},
        FormatCase{"s24", "pcm_s24le", 16000, 1, 1e-6f, 0}, FormatCase{"s32", "pcm_s32le", 16000, 1, 1e-6f, 0},
        FormatCase{"f32", "pcm_f32le", 16000, 1, 1e-6f, 0}, FormatCase{"s16_stereo", "pcm_s16le", 16000, 2, 3.1e-5f, 0},
        FormatCase{"f32_stereo", "pcm_f32le", 16000, 2, 1e-6f, 0},
        FormatCase{"s16_44100", "pcm_s16le", 44100, 1, 1e-4f, 64},
        FormatCase{"s16_48000_stereo", "pcm_s16le", 48000, 2, 1e-4f, 64},
        FormatCase{"f32_48000_stereo_11khz", "pcm_f32le", 48000, 2, 1e-4f, 64, 11000},
        FormatCase{"s16_8000", "pcm_s16le", 8000, 1, 1e-4f, 64}),
    [](const ::testing::TestParamInfo<FormatCase>& param_info) { return std::string(param_info.param.name); });

// Float samples that are finite but far outside [-1, 1] must not overflow to infinity in the mix-down or the
// resampler: the transcript of such a file would be garbage after minutes of work.
TEST(WavReader, FloatSamplesOutsideTheUnitRangeAreClampedBeforeMixing) {
    TempDir dir;
    const auto wav = dir / "loud.wav";
    constexpr std::uint32_t rate = 48000;
    constexpr std::uint16_t channels = 2;
    std::vector<float> frames;
    for (int i = 0; i < 4800; ++i) {
        const float big = (i % 2 == 0) ? 3e38f : -3e38f;
        frames.insert(frames.end(), {big, big});
    }
    frames.insert(frames.end(), {std::nanf(""), 0.5f, 2.0f, -7.0f});
    const auto data_bytes = static_cast<std::uint32_t>(frames.size() * sizeof(float));
    std::string header;
    const auto put = [&header](auto value) { header.append(reinterpret_cast<const char*>(&value), sizeof value); };
    header += "RIFF";
    put(std::uint32_t{36} + data_bytes);
    header += "WAVEfmt ";
    put(std::uint32_t{16});
    put(std::uint16_t{3});  // IEEE float
    put(channels);
    put(rate);
    put(std::uint32_t{rate * channels * 4});
    put(std::uint16_t{channels * 4});
    put(std::uint16_t{32});
    header += "data";
    put(data_bytes);
    std::ofstream out(wav, std::ios::binary);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    out.write(reinterpret_cast<const char*>(frames.data()), static_cast<std::streamsize>(data_bytes));
    out.close();

    const std::vector<float> samples = reader_samples(wav);
    ASSERT_FALSE(samples.empty());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        ASSERT_TRUE(std::isfinite(samples[i])) << "sample " << i;
        ASSERT_LE(std::fabs(samples[i]), 1.5f) << "sample " << i;
    }
}

// Writes a mono 8-bit WAV of `frames` silent frames at `rate` Hz; with `sparse`, frames the file system does not
// store (they read as zeros).
std::filesystem::path write_u8_wav(const TempDir& dir, std::uint32_t rate, std::uint32_t frames, bool sparse = false) {
    std::string bytes;
    const auto put = [&bytes](auto value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); };
    bytes += "RIFF";
    put(std::uint32_t{36} + frames);
    bytes += "WAVEfmt ";
    put(std::uint32_t{16});
    put(std::uint16_t{1});  // PCM
    put(std::uint16_t{1});  // mono
    put(rate);
    put(rate);              // bytes per second
    put(std::uint16_t{1});  // block alignment
    put(std::uint16_t{8});
    bytes += "data";
    put(frames);
    const std::size_t header = bytes.size();
    if (!sparse) bytes.append(frames, '\x80');
    const auto path = dir / "low.wav";
    std::ofstream(path, std::ios::binary) << bytes;
    if (sparse) std::filesystem::resize_file(path, header + frames);
    return path;
}

// 140 MB at 1000 Hz (the lowest rate read) is 2.24 billion samples at 16 kHz: more than whisper.cpp takes. The
// reader must refuse it from the header instead of resampling first; run with little memory, so that resampling
// first fails loudly.
TEST(WavReader, RefusesFromTheHeaderWhatWouldResampleBeyondTheLimit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
    TempDir dir;
    const auto wav = write_u8_wav(dir, nolt::min_sample_rate, 140000000, true);
    const auto read_with_little_memory = [&wav] {
        constexpr rlim_t limit = rlim_t{1} << 30;
        const rlimit memory{limit, limit};
        ::setrlimit(RLIMIT_AS, &memory);
        const orlavinth::process::UniqueFd fd(::open(wav.c_str(), O_RDONLY | O_CLOEXEC));
        const nolt::WavProbe probe = nolt::probe_wav(fd.get());
        if (probe.kind != nolt::WavKind::readable) std::_Exit(2);
        const auto samples = nolt::read_wav(fd.get(), probe.format);
        std::_Exit(!samples.ok() && samples.error().message.find("too long") != std::string::npos ? 0 : 3);
    };
    EXPECT_EXIT(read_with_little_memory(), ::testing::ExitedWithCode(0), "");
}

TEST(WavReader, StopsWhenCancelled) {
    TempDir dir;
    const auto wav = write_u8_wav(dir, 8000, 8000);
    const orlavinth::process::UniqueFd fd(::open(wav.c_str(), O_RDONLY | O_CLOEXEC));
    const nolt::WavProbe probe = nolt::probe_wav(fd.get());
    ASSERT_EQ(probe.kind, nolt::WavKind::readable) << probe.detail;
    const std::atomic<bool> cancelled{true};
    const auto samples = nolt::read_wav(fd.get(), probe.format, cancelled);
    ASSERT_FALSE(samples.ok());
    EXPECT_NE(samples.error().message.find("cancelled"), std::string::npos) << samples.error().message;
}

}  // namespace
}  // namespace orlavinth::test
