// RIFF/WAVE files: a buffered writer that fixes the header's sizes when finalised, and a reader.
// Integer PCM of 8, 16, 24 and 32 bits and 32-bit IEEE float, any channel count, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "base/error.hpp"
#include "base/process.hpp"

namespace orlavinth::audio {

enum class SampleKind { integer, floating };

struct WavSpec {
    std::uint16_t channels = 1;
    std::uint32_t sample_rate = 16000;
    std::uint16_t bits_per_sample = 16;
    SampleKind kind = SampleKind::integer;

    bool operator==(const WavSpec&) const = default;
};

// Bytes one sample takes in the file.
inline std::uint32_t bytes_per_sample(const WavSpec& spec) {
    return (spec.bits_per_sample + 7U) / 8U;
}

// The RIFF sizes are 32-bit: this much sample data at most fits a file with our largest header.
inline constexpr std::uint64_t k_max_data_bytes = 0xFFFFFFFFULL - 4 - (8 + 40) - 8 - 1;

enum class CreateMode {
    truncate,   // an existing file is replaced
    exclusive,  // fail when the file exists
};

struct WriterOptions {
    CreateMode create = CreateMode::truncate;
    // Writes that would take the data past this many bytes are refused (whole frames up to it are kept).
    std::uint64_t max_data_bytes = k_max_data_bytes;
};

// Writes one WAV file. The header is written at creation with zero sizes; every flush of the buffered samples
// (when the buffer fills, at commit() and at finalize()) then writes the sizes of what the file holds, so the file
// is a whole WAV of everything flushed at any moment, also when the program dies before finalising.
// When the disk refuses a write, the file keeps the whole frames that reached it, its sizes set to them, and
// every later write fails with that error. Destroying an unfinalised writer finalises it, ignoring errors.
// Move-only; one thread at a time.
class WavWriter {
public:
    static Result<WavWriter> create(const std::filesystem::path& path, WavSpec spec, WriterOptions options = {});

    WavWriter(WavWriter&&) noexcept;
    WavWriter& operator=(WavWriter&&) noexcept;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter();

    const WavSpec& spec() const { return m_spec; }
    // Sample bytes accepted so far; after a failed write, those the file kept.
    std::uint64_t data_bytes() const { return m_data_bytes; }
    // A write was cut at the size limit; every later write is refused.
    bool limit_reached() const { return m_limit_reached; }

    // Each must match the format: int8 for 8-bit (stored unsigned, offset by 128), int16 for 16-bit,
    // int32 for 24-bit (the low 24 bits) and 32-bit integers, float for 32-bit float.
    // Past the size limit the frames that still fit are written and the call fails with k_size_limit_text.
    Result<void> write(std::span<const std::int8_t> samples);
    Result<void> write(std::span<const std::int16_t> samples);
    Result<void> write(std::span<const std::int32_t> samples);
    Result<void> write(std::span<const float> samples);

    // Writes the buffered samples and the sizes: the file now holds everything written so far.
    Result<void> commit();

    // Writes buffered samples and the final sizes. Later writes fail. After a failed write there is nothing left
    // to write: the file is closed as it stands.
    Result<void> finalize();

    static constexpr const char* k_size_limit_text = "WAV file size limit reached";

private:
    WavWriter(process::UniqueFd fd, WavSpec spec, std::uint64_t max_data_bytes, std::uint32_t data_size_offset);

    template <typename T, typename Encode>
    Result<void> write_samples(std::span<const T> samples, std::uint16_t bits, SampleKind kind, Encode encode);
    Result<void> flush();
    Result<void> write_sizes(bool padded);
    // The disk refused a write: keeps the whole frames of the `on_disk` data bytes that reached it.
    Error fail(std::uint64_t on_disk, int error);

    process::UniqueFd m_fd;
    WavSpec m_spec;
    std::uint64_t m_max_data_bytes = 0;
    std::uint32_t m_data_size_offset = 0;
    std::uint64_t m_data_bytes = 0;
    std::vector<std::byte> m_buffer;
    bool m_finalized = false;
    bool m_limit_reached = false;
    std::optional<Error> m_failure;  // the write the disk refused
};

// Whether a writer's error says the disk has no room left (full, or the user's quota used up).
bool is_out_of_room(const Error& error);

// Reads one WAV file: the header at open, the samples on request.
class WavReader {
public:
    // Fails when the file cannot be read or is no RIFF/WAVE file with a supported format chunk before its data.
    static Result<WavReader> open(const std::filesystem::path& path);

    const WavSpec& spec() const { return m_spec; }
    // Whole samples (of all channels) in the data chunk; a chunk cut short by the end of the file counts up to
    // there.
    std::uint64_t sample_count() const { return m_data_bytes / bytes_per_sample(m_spec); }

    // Every sample of a 16-bit integer file, interleaved, in file order; other formats give none.
    Result<std::vector<std::int16_t>> read_i16();
    // Every sample scaled to [-1, 1): integers divided by 2^(bits-1), 8-bit taken as unsigned; floats as stored.
    Result<std::vector<float>> read_normalized();
    // Up to out.size() samples of a 16-bit integer file from sample `first` on (interleaved, in file order); how
    // many were read: fewer only past the end. Other formats give none.
    Result<std::size_t> read_i16(std::uint64_t first, std::span<std::int16_t> out);

private:
    WavReader(process::UniqueFd fd, WavSpec spec, std::uint64_t data_offset, std::uint64_t data_bytes)
        : m_fd(std::move(fd)), m_spec(spec), m_data_offset(data_offset), m_data_bytes(data_bytes) {}

    Result<std::vector<std::byte>> read_data();

    process::UniqueFd m_fd;
    WavSpec m_spec;
    std::uint64_t m_data_offset = 0;
    std::uint64_t m_data_bytes = 0;
};

}  // namespace orlavinth::audio
