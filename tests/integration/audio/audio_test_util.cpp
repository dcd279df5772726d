/*
 * Makes sine tones, writes them as WAV files, reads WAV files back as floats and measures them, so
 * that a test can compare the level it put in with the level that came out. Beside that it runs
 * commands and writes scripts for them, matches generated names against a shape, and sets
 * environment variables for a scope. Failures are reported to GoogleTest from inside the helpers;
 * they end the helper at most, and the calling test goes on unless it checks.
 */
#include "integration/audio/audio_test_util.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>

#include "base/process.hpp"
#include "support/child_process.hpp"

namespace orlavinth::test {

const std::string& real_ffmpeg() {
    // The search runs once, at the first call; later calls return the same path whatever the
    // environment has become. The fallback is not checked for existence.
    static const std::string path = [] {
        std::optional<fs::path> found = process::find_in_path("ffmpeg");
        return found ? found->string() : std::string("/usr/bin/ffmpeg");
    }();
    return path;
}

void run_ok(const std::vector<std::string>& argv) {
    const ChildResult r = run_child(argv);
    ASSERT_TRUE(r.succeeded()) << argv.front() << ": " << r.describe() << "\n" << r.err;
}

std::vector<float> sine(double frequency, std::uint32_t rate, std::uint16_t channels, double seconds,
                        double amplitude) {
    // A partial frame is dropped: 0.00015 s at 10000 Hz is 1.5 frames and gives 1.
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> out(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) /
                                              static_cast<double>(rate));
        // Channels are interleaved and identical: in stereo, frame 3 fills indexes 6 and 7.
        for (std::uint16_t c = 0; c < channels; ++c) out[i * channels + c] = static_cast<float>(v);
    }
    return out;
}

// Integer samples are scaled by the largest positive value, so amplitude 1.0 becomes 127 or 32767
// and -1.0 its negative. An amplitude above 1 would leave the integer's range.
void write_sine_wav(const fs::path& path, const audio::WavSpec& spec, double frequency, double seconds,
                    double amplitude) {
    const std::vector<float> s = sine(frequency, spec.sample_rate, spec.channels, seconds, amplitude);
    Result<audio::WavWriter> writer = audio::WavWriter::create(path, spec);
    ASSERT_TRUE(writer.ok()) << writer.error().message();
    Result<void> written;
    if (spec.kind == audio::SampleKind::floating) {
        written = writer->write(std::span(s));
    } else if (spec.bits_per_sample == 8) {
        std::vector<std::int8_t> v;
        for (float x : s) v.push_back(static_cast<std::int8_t>(std::lround(x * 127.0F)));
        written = writer->write(std::span(v));
    } else if (spec.bits_per_sample == 16) {
        std::vector<std::int16_t> v;
        for (float x : s) v.push_back(static_cast<std::int16_t>(std::lround(x * 32767.0F)));
        written = writer->write(std::span(v));
    } else {
        // Scaled in double: as a float, 2147483647 rounds up to 2147483648, which std::int32_t
        // cannot hold. Integer depths other than 8, 16 and 24 take the 32-bit scale.
        const double scale = spec.bits_per_sample == 24 ? 8388607.0 : 2147483647.0;
        std::vector<std::int32_t> v;
        for (float x : s) v.push_back(static_cast<std::int32_t>(std::lround(static_cast<double>(x) * scale)));
        written = writer->write(std::span(v));
    }
    ASSERT_TRUE(written.ok());
    ASSERT_TRUE(writer->finalize().ok());
}

// ADD_FAILURE rather than ASSERT, which needs a void function; after a failure the caller gets an
// empty WavContent.
WavContent read_wav(const fs::path& path) {
    Result<audio::WavReader> reader = audio::WavReader::open(path);
    if (!reader) {
        ADD_FAILURE() << path << ": " << reader.error().message();
        return {};
    }
    Result<std::vector<float>> samples = reader->read_normalized();
    if (!samples) {
        ADD_FAILURE() << path << ": " << samples.error().message();
        return {};
    }
    return {reader->spec(), std::move(samples).value()};
}

// A full sine of amplitude 0.5 gives about 0.354, its amplitude divided by the square root of 2.
double rms(std::span<const float> samples) {
    if (samples.empty()) return 0.0;
    double sum = 0.0;
    for (float s : samples) sum += static_cast<double>(s) * static_cast<double>(s);
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

// The Goertzel algorithm: one bin of a Fourier transform, computed with two state values. It
// expects one channel, with rate in samples per second.
double tone_level(std::span<const float> samples, double rate, double frequency) {
    if (samples.empty()) return 0.0;
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (float x : samples) {
        const double s0 = static_cast<double>(x) + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    // A sine of amplitude A over N samples has magnitude A*N/2, so this returns A: 0.5 over 16000
    // samples gives 4000, and 2*4000/16000 is 0.5. Rounding can push the power just below zero,
    // where the root would be NaN.
    return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(samples.size());
}

// A count of 0 means one or more accepted characters, not none.
bool has_shape(std::string_view text, std::string_view prefix, std::size_t count, bool (*accept)(char),
               std::string_view suffix) {
    // The length test comes first: it keeps prefix and suffix from overlapping and the subtraction
    // below from wrapping.
    if (text.size() < prefix.size() + suffix.size() || text.substr(0, prefix.size()) != prefix ||
        text.substr(text.size() - suffix.size()) != suffix) {
        return false;
    }
    const std::string_view middle = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
    if (count == 0 ? middle.empty() : middle.size() != count) return false;
    for (char ch : middle)
        if (!accept(ch)) return false;
    return true;
}

bool is_alnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_time_char(char c) {
    return is_digit(c) || c == '-' || c == 'T';
}

bool is_recording_name(std::string_view name) {
    constexpr std::string_view shape = "####-##-##T##-##-##";
    if (!has_shape(name, "Rec_", shape.size(), is_time_char, ".wav")) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        // The 4 is the length of "Rec_". has_shape has fixed the length but accepts a digit, '-'
        // or 'T' anywhere; this loop ties each to its place. Values are not checked, so month 99
        // passes.
        const char c = name[4 + i];
        if (shape[i] == '#' ? !is_digit(c) : c != shape[i]) return false;
    }
    return true;
}

void write_script(const fs::path& path, const std::string& body) {
    {
        std::ofstream out(path);
        out << "#!/bin/sh\n" << body << "\n";
    }
    // The stream is closed by now, so the text is written out and Linux will not refuse to run the
    // script as busy.
    fs::permissions(path, fs::perms::owner_all);
}

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : m_name(std::move(name)) {
    // Read before setenv, which may invalidate getenv's pointer. An unset variable leaves m_old
    // empty, so the destructor removes it instead of setting it to "".
    if (const char* old = std::getenv(m_name.c_str())) m_old = old;
    ::setenv(m_name.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (m_old) {
        ::setenv(m_name.c_str(), m_old->c_str(), 1);
    } else {
        ::unsetenv(m_name.c_str());
    }
}

}  // namespace orlavinth::test
