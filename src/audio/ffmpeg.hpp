// Running ffmpeg: finding it, converting, merging and decoding audio. Every call blocks its thread until
// ffmpeg ends (no time limit): call from blocking workers or threads of your own. Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/wav.hpp"
#include "base/error.hpp"

namespace orlavinth::audio {

inline constexpr std::string_view k_ffmpeg_not_found = "ffmpeg not found";

// The first `ffmpeg` found on PATH, else in the current folder (a regular file), else in the folder of
// the running executable; else the error k_ffmpeg_not_found.
Result<std::filesystem::path> find_ffmpeg();

// The path of ffmpeg as text, or "" when it cannot be found.
std::string ffmpeg_path_text();

inline constexpr std::string_view k_decode_cancelled = "decoding cancelled";

// Converts any audio or video input to a 16 kHz mono 16-bit PCM WAV at `output`; `extra_args` go before the
// output path. A raised `abort` ends ffmpeg and fails with k_decode_cancelled.
Result<void> convert_to_wav16k_mono(const std::filesystem::path& input, const std::filesystem::path& output,
                                    const std::vector<std::string>& extra_args = {},
                                    const std::atomic<bool>* abort = nullptr);

// Mixes two inputs into one two-channel file as long as the shorter input.
Result<void> merge_wav_files(const std::filesystem::path& first, const std::filesystem::path& second,
                             const std::filesystem::path& output);

struct DecodedAudio {
    std::vector<float> samples;  // mono
    std::uint32_t sample_rate = 16000;
};

// Any input decoded to 16 kHz mono through a temporary 16-bit WAV in the dated temporary folder
// ("orlavinth_asr_<stem>_<6 random>.wav") and read in pieces of any size, each sample the 16-bit value / 32767:
// the memory a reader needs follows its pieces, not the file. The temporary file is deleted once open (the open
// file keeps its samples). Move-only; one thread at a time.
class AsrAudio {
public:
    // Fails as load_audio_for_asr does, or with k_decode_cancelled once `abort` is raised during the decode.
    static Result<AsrAudio> decode(const std::filesystem::path& input, const std::atomic<bool>* abort = nullptr);

    std::uint64_t sample_count() const { return m_reader.sample_count(); }
    // Up to out.size() samples from sample `first` on; how many were read (fewer only at the end).
    Result<std::size_t> read(std::uint64_t first, std::span<float> out);

private:
    explicit AsrAudio(WavReader reader) : m_reader(std::move(reader)) {}

    WavReader m_reader;
};

// The whole of an AsrAudio decode at once.
Result<DecodedAudio> load_audio_for_asr(const std::filesystem::path& input);

// The name of the temporary WAV of a decode of `input`, with the given random part.
std::string asr_temp_file_name(const std::filesystem::path& input, std::string_view random_part);

}  // namespace orlavinth::audio
