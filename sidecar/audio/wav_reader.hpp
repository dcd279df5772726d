// The built-in reader for RIFF/WAVE files holding PCM (8-bit unsigned, 16/24/32-bit signed) or 32-bit float
// samples, plain or WAVE_FORMAT_EXTENSIBLE: what live chunks are and what most recorders write, so those need no
// ffmpeg. Everything else is left to ffmpeg. Reads through pread on a descriptor. Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "result.hpp"

namespace nolt {

inline constexpr std::uint32_t whisper_sample_rate = 16000;
// The rates a recording can have; a header outside them describes no real audio (a 6 KB file at 1 Hz would
// claim most of an hour).
inline constexpr std::uint32_t min_sample_rate = 1000;
inline constexpr std::uint32_t max_sample_rate = 384000;

enum class SampleEncoding { unsigned8, signed16, signed24, signed32, float32 };

struct WavFormat {
    SampleEncoding encoding = SampleEncoding::signed16;
    std::uint16_t channels = 1;
    std::uint32_t sample_rate = whisper_sample_rate;
    std::uint64_t data_offset = 0;
    std::uint64_t data_bytes = 0;  // whole frames only
};

enum class WavKind {
    readable,     // `format` is set
    not_wav,      // no RIFF/WAVE header
    unsupported,  // a WAVE file in an encoding this reader leaves to ffmpeg
    malformed,    // a WAVE file whose chunks make no sense
    refused,      // a WAVE file no recording can be (its sample rate), left to nobody: `detail` says why
};

struct WavProbe {
    WavKind kind = WavKind::not_wav;
    WavFormat format;
    std::string detail;  // why, for unsupported, malformed and refused
};

WavProbe probe_wav(int fd);

// The number of 16 kHz samples `format` gives.
std::uint64_t resampled_length(const WavFormat& format);

// The samples mixed down to mono by averaging and resampled to 16 kHz, as floats in [-1, 1]. Audio longer than
// whisper.cpp takes is refused from the header, before anything is read; `cancel` is checked between blocks.
Result<std::vector<float>> read_wav(int fd, const WavFormat& format, const std::atomic<bool>& cancel);
Result<std::vector<float>> read_wav(int fd, const WavFormat& format);

}  // namespace nolt
