// Helpers of the audio integration tests: generated sounds, tone measurement, fake ffmpeg scripts, environment.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/wav.hpp"

namespace orlavinth::test {

namespace fs = std::filesystem;

// The system's ffmpeg, found before a test changes PATH.
const std::string& real_ffmpeg();

// Runs a program to the end and fails the test when it does not succeed.
void run_ok(const std::vector<std::string>& argv);

// A sine of `frequency` Hz at `amplitude` (0..1) in every channel, written with our WAV writer.
void write_sine_wav(const fs::path& path, const audio::WavSpec& spec, double frequency, double seconds,
                    double amplitude = 0.5);
// Interleaved sine samples as the given type expects them (float in -1..1, integers at their full scale).
std::vector<float> sine(double frequency, std::uint32_t rate, std::uint16_t channels, double seconds,
                        double amplitude = 0.5);

struct WavContent {
    audio::WavSpec spec;
    std::vector<float> samples;  // normalised, interleaved
};
WavContent read_wav(const fs::path& path);

double rms(std::span<const float> samples);
// Amplitude of one frequency in mono samples (Goertzel); a full-scale sine of that frequency gives about 1.
double tone_level(std::span<const float> samples, double rate, double frequency);

// Whether `text` is `prefix`, then `count` characters that `accept` takes (0: one or more), then `suffix`.
bool has_shape(std::string_view text, std::string_view prefix, std::size_t count, bool (*accept)(char),
               std::string_view suffix);
bool is_alnum(char c);
bool is_digit(char c);
// Digits, "-" and "T": a local time as file names carry it.
bool is_time_char(char c);

// "Rec_" and a local time as "%Y-%m-%dT%H-%M-%S" and ".wav".
bool is_recording_name(std::string_view name);

// An executable shell script.
void write_script(const fs::path& path, const std::string& body);

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

}  // namespace orlavinth::test
