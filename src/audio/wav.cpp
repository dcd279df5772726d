/*
 * Writes and reads WAV files through plain file descriptors. A writer starts with a header whose
 * sizes are zero, gathers samples in a buffer, and on a flush appends that buffer before it
 * rewrites the two header sizes, so a file that is never finalised still opens up to its last
 * flush. The first failed append cuts the file back to whole frames and is remembered, and later
 * writes return it again. The reader walks the chunks once in open, keeps only the format and the
 * place of the samples, and fetches the samples on request.
 */
#include "audio/wav.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include <fmt/core.h>

namespace orlavinth::audio {

// ByteWriter, the sample encoders, u16_at and u32_at copy native integers with memcpy, so on a
// big-endian machine the fields and samples would come out byte-swapped.
static_assert(std::endian::native == std::endian::little, "WAV data is little-endian and copied as is");

namespace {

// Samples wait in memory until this much is gathered, so a process that dies loses up to one
// buffer per file.
constexpr std::size_t k_buffer_bytes = std::size_t{64} * 1024;
constexpr std::uint16_t k_format_pcm = 1;
constexpr std::uint16_t k_format_float = 3;
constexpr std::uint16_t k_format_extensible = 0xFFFE;
// The GUID tail that follows the format tag in an extensible format chunk's sub-format.
constexpr std::array<std::uint8_t, 14> k_guid_tail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::string errno_text(int error) {
    return std::system_category().message(error);
}

// Builds the header in memory so that create can write it in one go. A tag must have at least four
// characters, since four are copied whatever its length.
class ByteWriter {
public:
    void u16(std::uint16_t v) { put(&v, 2); }
    void u32(std::uint32_t v) { put(&v, 4); }
    void tag(std::string_view t) { put(t.data(), 4); }
    void bytes(const void* p, std::size_t n) { put(p, n); }
    const std::vector<std::byte>& data() const { return m_data; }

private:
    void put(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::byte*>(p);
        m_data.insert(m_data.end(), b, b + n);
    }
    std::vector<std::byte> m_data;
};

// Mono and stereo keep the plain 16-byte format chunk. From three channels on, the header also has
// to say which speaker each channel belongs to.
bool needs_extensible(const WavSpec& spec) {
    return spec.channels > 2;
}

// The 40 bytes are the 16 plain ones, a 2-byte extension length and the 22-byte extension.
std::uint32_t fmt_chunk_size(const WavSpec& spec) {
    return needs_extensible(spec) ? 40U : 16U;
}

// The data size must stay the last four bytes: create takes its offset from the end of the header.
// The result is 44 bytes long, or 68 in the extensible form.
std::vector<std::byte> header_bytes(const WavSpec& spec) {
    const std::uint32_t block_align = spec.channels * bytes_per_sample(spec);
    const std::uint16_t tag = spec.kind == SampleKind::floating ? k_format_float : k_format_pcm;
    ByteWriter w;
    w.tag("RIFF");
    // Both sizes are unknown here. write_sizes fills them in at the first flush, and until then
    // the reader takes a zero data size as "up to the end of the file".
    w.u32(0);
    w.tag("WAVE");
    w.tag("fmt ");
    w.u32(fmt_chunk_size(spec));
    w.u16(needs_extensible(spec) ? k_format_extensible : tag);
    w.u16(spec.channels);
    w.u32(spec.sample_rate);
    // Bytes per second: 48000 Hz in 16-bit stereo has 4-byte frames and gives 192000.
    w.u32(spec.sample_rate * block_align);
    w.u16(static_cast<std::uint16_t>(block_align));
    w.u16(spec.bits_per_sample);
    if (needs_extensible(spec)) {
        // Length of what follows: 2 bytes of valid bits, 4 of channel mask and 16 of sub-format,
        // which is the real format tag plus the GUID tail.
        w.u16(22);
        w.u16(spec.bits_per_sample);
        // One speaker position per channel, in the standard order, as far as positions go.
        const std::uint32_t mask = spec.channels <= 18 ? (1U << spec.channels) - 1U : 0U;
        // Six channels give 0x3F, the lowest six positions. Above 18 channels the mask is 0, which
        // assigns no speakers.
        w.u32(mask);
        w.u16(tag);
        w.bytes(k_guid_tail.data(), k_guid_tail.size());
    }
    w.tag("data");
    w.u32(0);
    return w.data();
}

struct Written {
    std::size_t bytes = 0;
    int error = 0;  // errno of the write that failed; 0 when all were written
};

// Writes as much as the file takes: a full disk first takes part of a write, then refuses the next.
Written write_all(int fd, const std::byte* data, std::size_t size) {
    // The byte count is meaningful after an error too: flush needs it to know how much of the
    // buffer reached the file.
    Written done;
    while (done.bytes < size) {
        const ssize_t n = ::write(fd, data + done.bytes, size - done.bytes);
        if (n < 0) {
            if (errno == EINTR) continue;
            done.error = errno;
            return done;
        }
        done.bytes += static_cast<std::size_t>(n);
    }
    return done;
}

// Rewrites a size inside the header: no new room is needed, so it works on a full disk too.
Result<void> pwrite_u32(int fd, std::uint32_t value, std::uint64_t offset) {
    // pwrite leaves the file position alone, so the next write_all still appends after the
    // samples.
    std::array<std::byte, 4> bytes{};
    std::memcpy(bytes.data(), &value, 4);
    if (::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) != 4) return Error(errno_text(errno));
    return {};
}

bool spec_is_valid(const WavSpec& spec) {
    // Used before writing a header and after parsing one. Refusing zero channels also keeps the
    // frame size, by which create, fail and write_samples divide, from being zero.
    if (spec.channels == 0 || spec.sample_rate == 0) return false;
    if (spec.kind == SampleKind::floating) return spec.bits_per_sample == 32;
    return spec.bits_per_sample == 8 || spec.bits_per_sample == 16 || spec.bits_per_sample == 24 ||
           spec.bits_per_sample == 32;
}

}  // namespace

// ---- writer ----

Result<WavWriter> WavWriter::create(const std::filesystem::path& path, WavSpec spec, WriterOptions options) {
    // Checked before the open, so a refused format neither creates a file nor empties an existing
    // one.
    if (!spec_is_valid(spec)) {
        return Error(fmt::format("unsupported WAV format: {} channels, {} Hz, {}-bit {}", spec.channels,
                                 spec.sample_rate, spec.bits_per_sample,
                                 spec.kind == SampleKind::floating ? "float" : "integer"));
    }
    // With exclusive creation an existing file makes the open fail and stays untouched, which lets
    // a caller try another name. Otherwise its old content is dropped.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (options.create == CreateMode::exclusive ? O_EXCL : O_TRUNC);
    process::UniqueFd fd(::open(path.c_str(), flags, 0600));
    if (!fd.valid()) return Error(errno_text(errno));
    const std::vector<std::byte> header = header_bytes(spec);
    if (const Written w = write_all(fd.get(), header.data(), header.size()); w.error != 0)
        return Error(errno_text(w.error));

    const std::uint64_t frame = std::uint64_t{spec.channels} * bytes_per_sample(spec);
    // Rounded down to whole frames: a limit of 1003 bytes with 4-byte frames becomes 1000. A limit
    // below one frame becomes 0, and then the first sample already meets it.
    const std::uint64_t limit = std::min(options.max_data_bytes, k_max_data_bytes) / frame * frame;
    // Offset of the data size field: 40 in the plain header, 64 in the extensible one.
    return WavWriter(std::move(fd), spec, limit, static_cast<std::uint32_t>(header.size() - 4));
}

WavWriter::WavWriter(process::UniqueFd fd, WavSpec spec, std::uint64_t max_data_bytes, std::uint32_t data_size_offset)
    : m_fd(std::move(fd)), m_spec(spec), m_max_data_bytes(max_data_bytes), m_data_size_offset(data_size_offset) {
    // write_samples never fills the buffer beyond this, so after this one allocation a write from
    // an audio callback does not have to grow it.
    m_buffer.reserve(k_buffer_bytes);
}

// The source is marked finalised because its descriptor is gone: its destructor then does nothing,
// and a write to it returns an error.
WavWriter::WavWriter(WavWriter&& other) noexcept
    : m_fd(std::move(other.m_fd)),
      m_spec(other.m_spec),
      m_max_data_bytes(other.m_max_data_bytes),
      m_data_size_offset(other.m_data_size_offset),
      m_data_bytes(other.m_data_bytes),
      m_buffer(std::move(other.m_buffer)),
      m_finalized(std::exchange(other.m_finalized, true)),
      m_limit_reached(other.m_limit_reached),
      m_failure(std::move(other.m_failure)) {}

WavWriter& WavWriter::operator=(WavWriter&& other) noexcept {
    if (this != &other) {
        // The file held so far is completed first, or its buffered samples would be lost with the
        // descriptor. An assignment has no way to report a failure of this.
        if (!m_finalized) (void)finalize();
        m_fd = std::move(other.m_fd);
        m_spec = other.m_spec;
        m_max_data_bytes = other.m_max_data_bytes;
        m_data_size_offset = other.m_data_size_offset;
        m_data_bytes = other.m_data_bytes;
        m_buffer = std::move(other.m_buffer);
        m_finalized = std::exchange(other.m_finalized, true);
        m_limit_reached = other.m_limit_reached;
        m_failure = std::move(other.m_failure);
    }
    return *this;
}

WavWriter::~WavWriter() {
    // A last resort that drops the error. A caller who must know whether the tail of the file was
    // written calls finalize itself.
    if (!m_finalized) (void)finalize();
}

template <typename T, typename Encode>
Result<void> WavWriter::write_samples(std::span<const T> samples, std::uint16_t bits, SampleKind kind, Encode encode) {
    // The encoder turns samples straight into buffer bytes. At the size limit the samples that
    // still fit are kept and the error is returned all the same, so an error does not mean that
    // nothing was taken.
    if (m_finalized) return Error("the WAV file is already finalised");
    if (m_failure) return *m_failure;
    if (m_spec.bits_per_sample != bits || m_spec.kind != kind)
        return Error("sample type does not match the WAV format");

    const std::uint32_t width = bytes_per_sample(m_spec);
    // Counted in samples of all channels, not frames. With a limit of 1000 bytes, 980 used and
    // 16-bit stereo, 10 samples fit: a block of 16 stores 10 and then reports the limit.
    const std::uint64_t room = (m_max_data_bytes - m_data_bytes) / width;
    std::size_t count = samples.size();
    const bool limited = count > room;
    if (limited) count = static_cast<std::size_t>(room - room % m_spec.channels);

    std::size_t done = 0;
    while (done < count) {
        // Whole samples only: at 24 bits 21845 of them fill 65535 bytes and the last byte stays
        // unused. A full buffer is flushed when another sample comes, not at once.
        const std::size_t space = (k_buffer_bytes - m_buffer.size()) / width;
        if (space == 0) {
            if (Result<void> f = flush(); !f) return f;
            continue;
        }
        const std::size_t n = std::min(space, count - done);
        const std::size_t old = m_buffer.size();
        m_buffer.resize(old + n * width);
        encode(samples.subspan(done, n), m_buffer.data() + old);
        done += n;
        // Counts buffered bytes as well as written ones. The limit check and flush both depend on
        // that.
        m_data_bytes += n * width;
    }
    if (limited) {
        m_limit_reached = true;
        return Error(k_size_limit_text);
    }
    return {};
}

Result<void> WavWriter::write(std::span<const std::int8_t> samples) {
    return write_samples(samples, 8, SampleKind::integer, [](std::span<const std::int8_t> in, std::byte* out) {
        // 8-bit WAV samples are unsigned with silence at 128, so -128 becomes 0, 0 becomes 128 and
        // 127 becomes 255.
        for (std::size_t i = 0; i < in.size(); ++i) out[i] = static_cast<std::byte>(in[i] + 128);
    });
}

Result<void> WavWriter::write(std::span<const std::int16_t> samples) {
    return write_samples(samples, 16, SampleKind::integer, [](std::span<const std::int16_t> in, std::byte* out) {
        std::memcpy(out, in.data(), in.size_bytes());
    });
}

Result<void> WavWriter::write(std::span<const std::int32_t> samples) {
    if (m_spec.bits_per_sample == 24) {
        return write_samples(samples, 24, SampleKind::integer, [](std::span<const std::int32_t> in, std::byte* out) {
            // Takes the low three bytes, so values must lie within the 24-bit range. For example,
            // -2 is stored as FE FF FF.
            for (std::size_t i = 0; i < in.size(); ++i) std::memcpy(out + 3 * i, &in[i], 3);
        });
    }
    return write_samples(samples, 32, SampleKind::integer, [](std::span<const std::int32_t> in, std::byte* out) {
        std::memcpy(out, in.data(), in.size_bytes());
    });
}

Result<void> WavWriter::write(std::span<const float> samples) {
    return write_samples(samples, 32, SampleKind::floating, [](std::span<const float> in, std::byte* out) {
        std::memcpy(out, in.data(), in.size_bytes());
    });
}

Result<void> WavWriter::flush() {
    if (m_failure) return *m_failure;
    if (!m_buffer.empty()) {
        const Written w = write_all(m_fd.get(), m_buffer.data(), m_buffer.size());
        // Must be worked out before the buffer is cleared. With 200000 bytes counted and 65536
        // buffered, 134464 were in the file before; if the disk then takes 1001 more, fail gets
        // 135465.
        const std::uint64_t flushed_before = m_data_bytes - m_buffer.size();
        // Cleared on failure too, so that no later call appends the same bytes again.
        m_buffer.clear();
        if (w.error != 0) return fail(flushed_before + w.bytes, w.error);
    }
    // Comes after the samples, so the header does not announce data that is not in the file yet.
    return write_sizes(false);
}

Result<void> WavWriter::write_sizes(bool padded) {
    // The RIFF size leaves out its own tag and size field, 8 bytes. A plain header with 1000 data
    // bytes gives 40 + 4 + 1000 - 8 = 1036. The pad byte counts here but not in the data size.
    const std::uint64_t riff = m_data_size_offset + 4 + m_data_bytes - 8 + (padded ? 1 : 0);
    if (Result<void> w = pwrite_u32(m_fd.get(), static_cast<std::uint32_t>(riff), 4); !w) return w;
    return pwrite_u32(m_fd.get(), static_cast<std::uint32_t>(m_data_bytes), m_data_size_offset);
}

Error WavWriter::fail(std::uint64_t on_disk, int error) {
    const std::uint64_t frame = std::uint64_t{m_spec.channels} * bytes_per_sample(m_spec);
    // The counter falls back from what was accepted to what the file really holds: 135465 bytes
    // with 4-byte frames become 135464.
    m_data_bytes = on_disk - on_disk % frame;
    // A frame cut in half by the disk is dropped. Both steps only shrink or rewrite, which a full disk allows;
    // should they fail too, the sizes of the last flush stand, and they match what that flush wrote.
    (void)::ftruncate(m_fd.get(), static_cast<off_t>(m_data_size_offset + 4 + m_data_bytes));
    (void)write_sizes(false);
    // From now on write_samples and flush return this error without touching the file, which keeps
    // the trimmed state consistent.
    m_failure = Error(errno_text(error));
    return *m_failure;
}

Result<void> WavWriter::commit() {
    // Makes the samples so far readable by others while the writer stays open for more.
    if (m_finalized) return Error("the WAV file is already finalised");
    return flush();
}

Result<void> WavWriter::finalize() {
    if (m_finalized) return Error("the WAV file is already finalised");
    // Set before any step that can fail, so neither a second call nor the destructor works on a
    // closed descriptor.
    m_finalized = true;
    // Success is deliberate here: the write that failed has already returned the error, and fail
    // has put the file in order.
    if (m_failure) {
        (void)::close(m_fd.release());
        return {};
    }
    if (Result<void> f = flush(); !f) {
        (void)::close(m_fd.release());
        return f;
    }
    bool padded = false;
    // Chunks are padded to an even length. Three 8-bit mono samples get one pad byte; the data
    // size stays 3 and the RIFF size becomes 40.
    if (m_data_bytes % 2 != 0) {
        // Without room for the pad byte the chunk ends the file unpadded, which readers take.
        const std::byte pad{0};
        padded = write_all(m_fd.get(), &pad, 1).error == 0;
    }
    if (Result<void> w = write_sizes(padded); !w) {
        (void)::close(m_fd.release());
        return w;
    }
    // Closed by hand rather than by the descriptor's owner, because close can be the first to
    // report a failed write.
    if (::close(m_fd.release()) != 0) return Error(errno_text(errno));
    return {};
}

bool is_out_of_room(const Error& error) {
    // An Error carries text and no errno, so the innermost cause is compared with the system's own
    // wording. This works only while write errors are built by errno_text and context is added
    // around them, not in their place.
    const Error* root = &error;
    while (root->cause() != nullptr) root = root->cause();
    return root->message() == errno_text(ENOSPC) || root->message() == errno_text(EDQUOT);
}

// ---- reader ----

namespace {

// A read cursor with a position of its own, so reads do not depend on the descriptor's offset. It
// does not own the descriptor, which must stay open meanwhile.
class FileBytes {
public:
    explicit FileBytes(int fd) : m_fd(fd) {}

    // Exactly n bytes at the current position, or an error (end of file included).
    Result<void> read(void* out, std::size_t n) {
        auto* p = static_cast<std::byte*>(out);
        while (n > 0) {
            const ssize_t got = ::pread(m_fd, p, n, static_cast<off_t>(m_pos));
            if (got < 0) {
                if (errno == EINTR) continue;
                return Error(errno_text(errno));
            }
            if (got == 0) return Error("unexpected end of file");
            p += got;
            n -= static_cast<std::size_t>(got);
            m_pos += static_cast<std::uint64_t>(got);
        }
        return {};
    }
    Result<std::uint32_t> u32() {
        std::uint32_t v = 0;
        if (Result<void> r = read(&v, 4); !r) return std::move(r).error();
        return v;
    }
    Result<std::string> tag() {
        std::string t(4, '\0');
        if (Result<void> r = read(t.data(), 4); !r) return std::move(r).error();
        return t;
    }
    std::uint64_t pos() const { return m_pos; }
    // May go past the end of the file; the next read then reports it. That is how the chunk loop
    // in open ends when no data chunk exists.
    void skip(std::uint64_t n) { m_pos += n; }

private:
    int m_fd;
    std::uint64_t m_pos = 0;
};

std::uint16_t u16_at(const std::vector<std::byte>& b, std::size_t at) {
    // Copied because the offset may be unaligned. The caller has checked that the bytes are there.
    std::uint16_t v = 0;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}
std::uint32_t u32_at(const std::vector<std::byte>& b, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

Result<WavSpec> parse_fmt(const std::vector<std::byte>& fmt) {
    // The byte rate and block size at bytes 8 to 13 are not read; frame sizes are computed from
    // channels and bits instead.
    if (fmt.size() < 16) return Error("invalid fmt chunk: too short");
    std::uint16_t tag = u16_at(fmt, 0);
    WavSpec spec;
    spec.channels = u16_at(fmt, 2);
    spec.sample_rate = u32_at(fmt, 4);
    spec.bits_per_sample = u16_at(fmt, 14);
    if (tag == k_format_extensible) {
        if (fmt.size() < 40) return Error("invalid fmt chunk: extensible format too short");
        // In the extensible form the real tag opens the sub-format at byte 24, after the 16 plain
        // bytes, the extension length, the valid bits and the channel mask.
        tag = u16_at(fmt, 24);
        if (std::memcmp(fmt.data() + 26, k_guid_tail.data(), k_guid_tail.size()) != 0) {
            return Error("unsupported WAV sub-format");
        }
    }
    if (tag == k_format_pcm) {
        spec.kind = SampleKind::integer;
    } else if (tag == k_format_float) {
        spec.kind = SampleKind::floating;
    } else {
        return Error(fmt::format("unsupported WAV format tag {}", tag));
    }
    if (!spec_is_valid(spec)) {
        return Error(fmt::format("unsupported WAV format: {} channels, {} Hz, {} bits", spec.channels, spec.sample_rate,
                                 spec.bits_per_sample));
    }
    return spec;
}

}  // namespace

Result<WavReader> WavReader::open(const std::filesystem::path& path) {
    process::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return Error(errno_text(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Error(errno_text(errno));
    const auto file_size = static_cast<std::uint64_t>(st.st_size);

    FileBytes in(fd.get());
    Result<std::string> riff = in.tag();
    if (!riff || *riff != "RIFF") return Error("no RIFF tag found");
    // Read only to move past it: the real file size bounds the data further down.
    if (Result<std::uint32_t> size = in.u32(); !size) return std::move(size).error();
    Result<std::string> wave = in.tag();
    if (!wave || *wave != "WAVE") return Error("no WAVE tag found");

    std::optional<WavSpec> spec;
    while (true) {
        Result<std::string> id = in.tag();
        // Running out of chunks ends the loop, and the message tells which of the two needed
        // chunks was missing.
        if (!id) return Error(spec ? "no data chunk found" : "no fmt chunk found");
        std::uint32_t size = ORL_TRY(in.u32());
        if (*id == "fmt ") {
            // The size comes from the file and decides an allocation, so it is bounded first.
            if (size > 1024) return Error("invalid fmt chunk: too long");
            std::vector<std::byte> body(size);
            if (Result<void> r = in.read(body.data(), body.size()); !r) return std::move(r).error();
            WavSpec parsed = ORL_TRY(parse_fmt(body));
            spec = parsed;
            in.skip(size % 2);
        } else if (*id == "data") {
            if (!spec) return Error("no fmt chunk found before the data chunk");
            const std::uint64_t offset = in.pos();
            const std::uint64_t available = file_size > offset ? file_size - offset : 0;
            // A streamed file carries a placeholder size, 0 or 0xFFFFFFFF: its data runs to the end of the file,
            // as ffmpeg reads it. A cut file holds less than announced.
            const std::uint64_t declared = size == 0 ? available : size;
            const std::uint64_t bytes = std::min(declared, available);
            // Cut to whole samples, not whole frames: 601 bytes of 16-bit data become 600, and the
            // last frame may lack channels.
            return WavReader(std::move(fd), *spec, offset, bytes - bytes % bytes_per_sample(*spec));
        } else {
            // Odd chunks are followed by a pad byte. The sum is made in 64 bits, since a size of
            // 0xFFFFFFFF plus 1 would wrap to 0 in 32.
            in.skip(std::uint64_t{size} + size % 2);
        }
    }
}

Result<std::vector<std::byte>> WavReader::read_data() {
    // open has already limited this length to what the file held, so the read comes up short only
    // if the file has shrunk since.
    std::vector<std::byte> data(static_cast<std::size_t>(m_data_bytes));
    FileBytes in(m_fd.get());
    in.skip(m_data_offset);
    if (Result<void> r = in.read(data.data(), data.size()); !r) return std::move(r).error();
    return data;
}

Result<std::vector<std::int16_t>> WavReader::read_i16() {
    // Another format gives an empty result and no error, so a caller has to look at the format to
    // tell it from an empty recording.
    if (m_spec.kind != SampleKind::integer || m_spec.bits_per_sample != 16) return std::vector<std::int16_t>();
    std::vector<std::int16_t> samples(static_cast<std::size_t>(sample_count()));
    ORL_TRY(read_i16(0, samples));
    return samples;
}

Result<std::size_t> WavReader::read_i16(std::uint64_t first, std::span<std::int16_t> out) {
    if (m_spec.kind != SampleKind::integer || m_spec.bits_per_sample != 16 || first >= sample_count()) return 0;
    // Of 1000 samples, a request for 256 starting at 900 yields 100. The rest of the output is
    // left as it was.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), sample_count() - first));
    FileBytes in(m_fd.get());
    in.skip(m_data_offset + first * 2);
    if (Result<void> r = in.read(out.data(), n * 2); !r) return std::move(r).error();
    return n;
}

Result<std::vector<float>> WavReader::read_normalized() {
    std::vector<std::byte> data = ORL_TRY(read_data());
    const std::vector<std::byte>& b = data;
    const auto n = static_cast<std::size_t>(sample_count());
    std::vector<float> out(n);
    // Float samples are passed on unscaled and may lie outside -1 to 1. Integers are divided by
    // half their range, so 16-bit -32768 becomes -1 and 32767 just under 1.
    if (m_spec.kind == SampleKind::floating) {
        // An empty vector's data() may be null, which memcpy must not get even for no bytes.
        if (n > 0) std::memcpy(out.data(), b.data(), n * 4);
        return out;
    }
    switch (m_spec.bits_per_sample) {
        case 8:
            for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(std::to_integer<int>(b[i]) - 128) / 128.0F;
            break;
        case 16:
            for (std::size_t i = 0; i < n; ++i) {
                std::int16_t v = 0;
                std::memcpy(&v, b.data() + 2 * i, 2);
                out[i] = static_cast<float>(v) / 32768.0F;
            }
            break;
        case 24:
            for (std::size_t i = 0; i < n; ++i) {
                std::uint32_t u = 0;
                // The top byte stays zero here, so a negative value still looks positive: -2
                // arrives as 0x00FFFFFE, the shift makes it 0xFFFFFE00, which is -512, and
                // dividing by 256 gives -2 again.
                std::memcpy(&u, b.data() + 3 * i, 3);
                // Sign-extend from 24 bits.
                const auto v = static_cast<std::int32_t>(u << 8U) / 256;
                out[i] = static_cast<float>(v) / 8388608.0F;
            }
            break;
        // Only 32-bit integers get here, since parse_fmt refuses other widths. For example,
        // 1073741824 becomes 0.5.
        default:
            for (std::size_t i = 0; i < n; ++i) {
                std::int32_t v = 0;
                std::memcpy(&v, b.data() + 4 * i, 4);
                out[i] = static_cast<float>(static_cast<double>(v) / 2147483648.0);
            }
            break;
    }
    return out;
}

}  // namespace orlavinth::audio
