/*
 * Turns WAV data behind a descriptor into mono floats at whisper's rate, without an outside
 * program. probe_wav walks the chunks and returns either a WavFormat, saying where the samples lie
 * and how they are coded, or a kind and reason for turning the file down. read_wav then takes that
 * format, reads the data in blocks, mixes each frame down to one channel and feeds a Resampler. It
 * relies on what the probe established: a nonzero channel count and a data length of whole frames.
 */
#include "audio/wav_reader.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

#include "audio/resampler.hpp"
#include "audio/sample_limit.hpp"

namespace nolt {
namespace {

constexpr std::uint16_t format_pcm = 1;
constexpr std::uint16_t format_float = 3;
constexpr std::uint16_t format_extensible = 0xFFFE;
constexpr std::uint16_t max_channels = 64;
// Bytes 2..15 of the KSDATAFORMAT_SUBTYPE_PCM / _IEEE_FLOAT GUIDs; bytes 0..1 hold the format tag.
constexpr std::array<std::uint8_t, 14> subformat_suffix{0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// WAV numbers are little-endian: the bytes 0x80 0x3E give 0x3E80, which is 16000.
std::uint16_t u16_at(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
// Each byte is widened before its shift, since a top byte of 0x80 or more shifted by 24 would not
// fit a signed int.
std::uint32_t u32_at(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Reads exactly `size` bytes at `offset`; false at end of file or on error.
bool read_at(int fd, std::uint64_t offset, void* out, std::size_t size) {
    auto* dst = static_cast<char*>(out);
    while (size > 0) {
        // pread takes its position from `offset` and leaves the descriptor's own offset where it
        // was. It may return less than asked, so the loop goes on until the full size has arrived.
        const ssize_t n = ::pread(fd, dst, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        dst += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

std::size_t bytes_per_sample(SampleEncoding e) {
    switch (e) {
        case SampleEncoding::unsigned8:
            return 1;
        case SampleEncoding::signed16:
            return 2;
        case SampleEncoding::signed24:
            return 3;
        case SampleEncoding::signed32:
        case SampleEncoding::float32:
            return 4;
    }
    return 2;
}

// Only exact pairs of tag and width are taken: 32 bits is an integer under the PCM tag and a float
// under the float tag, while a 64-bit float gives none.
std::optional<SampleEncoding> encoding_for(std::uint16_t tag, std::uint16_t bits) {
    if (tag == format_pcm) {
        switch (bits) {
            case 8:
                return SampleEncoding::unsigned8;
            case 16:
                return SampleEncoding::signed16;
            case 24:
                return SampleEncoding::signed24;
            case 32:
                return SampleEncoding::signed32;
            default:
                return std::nullopt;
        }
    }
    if (tag == format_float && bits == 32) return SampleEncoding::float32;
    return std::nullopt;
}

WavProbe with(WavKind kind, std::string detail) {
    WavProbe probe;
    probe.kind = kind;
    probe.detail = std::move(detail);
    return probe;
}

// Fills `format` from a fmt chunk body; a probe result when this reader cannot take it.
std::optional<WavProbe> parse_fmt(const std::uint8_t* body, std::uint32_t size, WavFormat& format) {
    // `size` is the length the chunk declares, which may exceed the 40 bytes probe_wav reads; no
    // field beyond those is looked at here.
    if (size < 16) return with(WavKind::malformed, "fmt chunk too short");
    std::uint16_t tag = u16_at(body);
    const std::uint16_t channels = u16_at(body + 2);
    const std::uint32_t rate = u32_at(body + 4);
    const std::uint16_t block_align = u16_at(body + 12);
    const std::uint16_t bits = u16_at(body + 14);
    // Whatever the encoding: ffmpeg would take such a rate and turn a few bytes into hours of audio.
    if (rate < min_sample_rate || rate > max_sample_rate) {
        return with(WavKind::refused, "The audio's sample rate of " + std::to_string(rate) +
                                          " Hz is not one a recording can have (" + std::to_string(min_sample_rate) +
                                          " to " + std::to_string(max_sample_rate) + " Hz).");
    }
    if (tag == format_extensible) {
        if (size < 40) return with(WavKind::malformed, "extensible fmt chunk too short");
        // The sub-format GUID fills bytes 24 to 39. Its tail, from byte 26, must match before the
        // two bytes at 24 can be read as a plain format tag, which then goes through the same
        // checks as any other.
        if (std::memcmp(body + 26, subformat_suffix.data(), subformat_suffix.size()) != 0) {
            return with(WavKind::unsupported, "unknown sub-format");
        }
        tag = u16_at(body + 24);
    }
    const auto encoding = encoding_for(tag, bits);
    if (!encoding)
        return with(WavKind::unsupported, "format " + std::to_string(tag) + ", " + std::to_string(bits) + " bits");
    if (channels == 0 || channels > max_channels) {
        return with(WavKind::unsupported, std::to_string(channels) + " channels at " + std::to_string(rate) + " Hz");
    }
    // Frames must be packed without padding, because read_wav steps by channels times sample size.
    // Stereo at 16 bits needs 4; stereo at 24 bits needs 6, so a file that pads those samples to 4
    // bytes and declares 8 is malformed here.
    if (block_align != channels * bytes_per_sample(*encoding)) return with(WavKind::malformed, "bad block alignment");
    // `format` is written only after the last check, so a refused chunk leaves it untouched.
    format.encoding = *encoding;
    format.channels = channels;
    format.sample_rate = rate;
    return std::nullopt;
}

float sample_at(const std::uint8_t* p, SampleEncoding e) {
    switch (e) {
        case SampleEncoding::unsigned8:
            // 8-bit samples are unsigned with silence at 128: 0 becomes -1, 128 becomes 0 and 255
            // about 0.992.
            return static_cast<float>(static_cast<int>(p[0]) - 128) / 128.0F;
        case SampleEncoding::signed16:
            return static_cast<float>(static_cast<std::int16_t>(u16_at(p))) / 32768.0F;
        case SampleEncoding::signed24: {
            // Sign-extend through the top of a 32-bit word.
            const auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 |
                                                     static_cast<std::uint32_t>(p[1]) << 16 |
                                                     static_cast<std::uint32_t>(p[2]) << 24);
            // The shift back down brings the sign along: bytes FF FF FF make 0xFFFFFF00, or -256,
            // which becomes -1 before scaling.
            return static_cast<float>(v >> 8) / 8388608.0F;
        }
        case SampleEncoding::signed32:
            return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(u32_at(p))) / 2147483648.0);
        case SampleEncoding::float32: {
            float f = 0.0F;
            std::memcpy(&f, p, sizeof f);
            // One NaN would poison the whole mel spectrogram; values far outside [-1, 1] would overflow to infinity
            // in the mix-down and the resampler.
            return std::isfinite(f) ? std::clamp(f, -1.0F, 1.0F) : 0.0F;
        }
    }
    return 0.0F;
}

}  // namespace

WavProbe probe_wav(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return with(WavKind::malformed, std::strerror(errno));
    const auto file_size = static_cast<std::uint64_t>(st.st_size);

    std::array<std::uint8_t, 12> riff{};
    // The length in bytes 4 to 7 is not consulted; the real file size bounds the walk instead.
    if (!read_at(fd, 0, riff.data(), riff.size()) || std::memcmp(riff.data(), "RIFF", 4) != 0 ||
        std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
        return with(WavKind::not_wav, {});
    }

    WavProbe probe;
    bool have_fmt = false;
    bool have_data = false;
    // Each pass moves on by at least the 8 header bytes, so empty chunks cannot stall the loop,
    // and the 64-bit position cannot wrap when a 32-bit size is added.
    for (std::uint64_t at = 12; at + 8 <= file_size;) {
        std::array<std::uint8_t, 8> header{};
        if (!read_at(fd, at, header.data(), header.size())) break;
        const std::string_view id(reinterpret_cast<const char*>(header.data()), 4);
        const std::uint32_t size = u32_at(header.data() + 4);
        const std::uint64_t body = at + 8;
        if (id == "fmt ") {
            std::array<std::uint8_t, 40> fmt{};
            // A longer chunk is cut to the 40 bytes needed; a shorter one leaves the rest of the
            // array zero.
            const std::size_t n = std::min<std::size_t>(size, fmt.size());
            if (!read_at(fd, body, fmt.data(), n)) return with(WavKind::malformed, "truncated fmt chunk");
            if (auto refused = parse_fmt(fmt.data(), size, probe.format)) return *refused;
            have_fmt = true;
        } else if (id == "data") {
            probe.format.data_offset = body;
            // Streaming writers leave 0 or 0xFFFFFFFF here; a size past the end means "up to the end".
            const std::uint64_t rest = file_size - body;
            // With 1000 bytes left after the header, a declared 600 stays 600, while 0 or
            // 0xFFFFFFFF becomes 1000. The loop condition keeps `body` within the file size, so
            // `rest` cannot wrap below zero.
            probe.format.data_bytes = (size == 0 || size > rest) ? rest : size;
            have_data = true;
            // Nothing can follow data that reaches the end of the file. Otherwise the walk
            // continues, so a fmt chunk placed after the data is still found.
            if (probe.format.data_bytes == rest) break;
        }
        if (have_fmt && have_data) break;
        // Chunks start at even distances: a body of 5 bytes is followed by one pad byte that its
        // size does not count.
        at = body + size + (size & 1U);
    }
    if (!have_fmt) return with(WavKind::malformed, "no fmt chunk");
    if (!have_data) return with(WavKind::malformed, "no data chunk");
    const std::uint64_t frame = probe.format.channels * bytes_per_sample(probe.format.encoding);
    // Drops a partial last frame: 1003 bytes of 4-byte frames become 1000. The divisor is nonzero
    // because parse_fmt refuses zero channels.
    probe.format.data_bytes -= probe.format.data_bytes % frame;
    probe.kind = WavKind::readable;
    return probe;
}

// Rounds up just as Resampler::finish does, so read_wav can reserve the exact output size: 100
// frames at 44100 Hz give 36.3, hence 37 samples.
std::uint64_t resampled_length(const WavFormat& format) {
    const std::uint64_t frames = format.data_bytes / (format.channels * bytes_per_sample(format.encoding));
    if (format.sample_rate == whisper_sample_rate) return frames;
    // There are no more frames than bytes in the file: times 16000, that fits in 64 bits.
    return (frames * whisper_sample_rate + format.sample_rate - 1) / format.sample_rate;
}

Result<std::vector<float>> read_wav(int fd, const WavFormat& format, const std::atomic<bool>& cancel) {
    const std::uint64_t length = resampled_length(format);
    // Checked before the reserve below, so that an oversized length is refused rather than
    // allocated.
    if (auto limited = check_sample_limit(static_cast<std::size_t>(length)); !limited)
        return std::move(limited).error();

    const std::size_t sample_bytes = bytes_per_sample(format.encoding);
    const std::size_t frame_bytes = format.channels * sample_bytes;
    // About a million output samples per block, so that even a very low rate lets a cancel be seen often.
    constexpr std::uint64_t outputs_per_block = 1 << 20;
    // At 16 kHz the ratio gives 1048576 and the cap of 16384 frames applies; the ratio itself
    // decides only below 250 Hz. The lower bound of 1 keeps the block from being empty, with which
    // the read loop would never advance.
    const auto frames_per_block = static_cast<std::size_t>(
        std::clamp<std::uint64_t>(outputs_per_block * format.sample_rate / whisper_sample_rate, 1, 16384));

    std::vector<std::uint8_t> block(frames_per_block * frame_bytes);
    std::vector<float> mono;
    mono.reserve(frames_per_block);
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(length));
    Resampler resampler(format.sample_rate, whisper_sample_rate);
    const float scale = 1.0F / static_cast<float>(format.channels);

    for (std::uint64_t done = 0; done < format.data_bytes;) {
        if (cancel.load()) return make_error(ErrorCode::internal_error, "Decoding was cancelled.");
        // The block holds whole frames and so does the data, so no frame is split between two
        // reads.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), format.data_bytes - done));
        if (!read_at(fd, format.data_offset + done, block.data(), n)) {
            return make_error(ErrorCode::internal_error, "Could not read the uploaded audio.");
        }
        done += n;
        mono.clear();
        for (std::size_t f = 0; f + frame_bytes <= n; f += frame_bytes) {
            float sum = 0.0F;
            for (std::size_t c = 0; c < format.channels; ++c)
                sum += sample_at(&block[f + c * sample_bytes], format.encoding);
            // Averaging the channels, rather than adding them, keeps the mix within [-1, 1].
            mono.push_back(format.channels == 1 ? sum : sum * scale);
        }
        resampler.process(mono, out);
        if (auto limited = check_sample_limit(out.size()); !limited) return std::move(limited).error();
    }
    // Must follow the last block: the resampler holds back outputs whose window reaches past the
    // input so far, and this call releases them.
    resampler.finish(out);
    if (auto limited = check_sample_limit(out.size()); !limited) return std::move(limited).error();
    return out;
}

Result<std::vector<float>> read_wav(int fd, const WavFormat& format) {
    // A flag that stays false, so this overload runs until the data ends or an error stops it.
    const std::atomic<bool> never{false};
    return read_wav(fd, format, never);
}

}  // namespace nolt
