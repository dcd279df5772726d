// The WAV writer and reader: every sample kind round-trips, sizes follow every flush, a disk that fills keeps
// what reached it, damaged files are read as far as they go or refused.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "audio/wav.hpp"
#include "support/full_disk.hpp"
#include "support/temp_dir.hpp"
#include "support/wav_header.hpp"

namespace orlavinth::audio {
namespace {

namespace fs = std::filesystem;

// Reads the raw bytes without WavReader, so the header checks do not depend on the reader agreeing
// with the writer.
std::vector<char> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copies in the host's byte order, which matches the little-endian fields of a WAV file only on a
// little-endian host. The caller must make sure that four bytes exist from the given offset.
std::uint32_t u32_at(const std::vector<char>& bytes, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // a reader opens it.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string le32(std::uint32_t v) {
    // The explicit length keeps zero bytes: 16 becomes 10 00 00 00 in hex, where a plain C string
    // would end after the first byte.
    return std::string(reinterpret_cast<const char*>(&v), 4);  // NOLINT
}

// One row of the round-trip test. The write step is a function because the sample type differs
// from row to row.
struct RoundTrip {
    std::string name;
    WavSpec spec;
    std::function<Result<void>(WavWriter&)> write;
    std::vector<float> expected;
    std::size_t header_bytes;
};

TEST(Wav, EveryFormatRoundTripsWithExactSizes) {
    // Three one-byte samples make an odd data size, the case in which the file needs a pad byte.
    const std::vector<std::int8_t> i8 = {-128, 0, 127};
    const std::vector<std::int16_t> i16 = {-32768, 32767, 1, -1};
    const std::vector<std::int32_t> i24 = {-8388608, 8388607, -1};
    // The largest value reads back as 1.0, not slightly less: 2147483647 / 2147483648 is too close
    // to 1 for a float to tell apart.
    const std::vector<std::int32_t> i32 = {std::numeric_limits<std::int32_t>::min(),
                                           std::numeric_limits<std::int32_t>::max()};
    // Float samples pass through unscaled and unclamped, so -1.5 must survive although it lies
    // outside the usual range.
    const std::vector<float> f32 = {-1.5F, 0.25F};
    // Two frames of six channels, with values from 0 to 11000 that differ, so a mixed-up channel
    // order would show.
    std::vector<std::int16_t> six(12);
    for (std::size_t i = 0; i < six.size(); ++i) six[i] = static_cast<std::int16_t>(1000 * i);
    std::vector<float> six_expected;
    for (std::int16_t v : six) six_expected.push_back(static_cast<float>(v) / 32768.0F);

    // A plain header takes 44 bytes: 12 for RIFF and WAVE, 24 for the fmt chunk and 8 for the data
    // chunk's head. The six-channel row expects 68, because the extensible fmt chunk is 24 bytes
    // longer.
    const std::vector<RoundTrip> cases = {
        {"8-bit mono",
         {1, 8000, 8, SampleKind::integer},
         [&](WavWriter& w) { return w.write(std::span(i8)); },
         {-1.0F, 0.0F, 127.0F / 128.0F},
         44},
        {"16-bit stereo",
         {2, 16000, 16, SampleKind::integer},
         [&](WavWriter& w) { return w.write(std::span(i16)); },
         {-1.0F, 32767.0F / 32768.0F, 1.0F / 32768.0F, -1.0F / 32768.0F},
         44},
        {"24-bit mono",
         {1, 44100, 24, SampleKind::integer},
         [&](WavWriter& w) { return w.write(std::span(i24)); },
         {-1.0F, 8388607.0F / 8388608.0F, -1.0F / 8388608.0F},
         44},
        {"32-bit mono",
         {1, 48000, 32, SampleKind::integer},
         [&](WavWriter& w) { return w.write(std::span(i32)); },
         {-1.0F, 1.0F},
         44},
        {"float stereo",
         {2, 48000, 32, SampleKind::floating},
         [&](WavWriter& w) { return w.write(std::span(f32)); },
         {-1.5F, 0.25F},
         44},
        {"16-bit six channels",
         {6, 48000, 16, SampleKind::integer},
         [&](WavWriter& w) { return w.write(std::span(six)); },
         six_expected,
         68},
    };
    test::TempDir dir;
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / "out.wav";
        {
            Result<WavWriter> writer = WavWriter::create(path, c.spec);
            ASSERT_TRUE(writer.ok()) << writer.error().message();
            ASSERT_TRUE(c.write(*writer).ok());
            // Finalizing explicitly lets the test see an error, which a destructor has no way to
            // return.
            ASSERT_TRUE(writer->finalize().ok());
        }
        const std::vector<char> bytes = file_bytes(path);
        const std::size_t data = c.expected.size() * bytes_per_sample(c.spec);
        // Chunks are padded to an even length. The 8-bit row has 3 data bytes padded to 4, so the
        // file is 48 bytes, the RIFF size 40 and the data size 3.
        const std::size_t padded = data + data % 2;
        EXPECT_EQ(bytes.size(), c.header_bytes + padded);
        // The RIFF size leaves out its own tag and size field, hence the 8.
        EXPECT_EQ(u32_at(bytes, 4), bytes.size() - 8);
        // The data size is the last field of the header and does not count the pad byte.
        EXPECT_EQ(u32_at(bytes, c.header_bytes - 4), data);

        Result<WavReader> reader = WavReader::open(path);
        ASSERT_TRUE(reader.ok()) << reader.error().message();
        EXPECT_EQ(reader->spec(), c.spec);
        Result<std::vector<float>> samples = reader->read_normalized();
        ASSERT_TRUE(samples.ok());
        EXPECT_EQ(*samples, c.expected);
    }
}

TEST(Wav, SixteenBitSamplesReadBackExactly) {
    test::TempDir dir;
    // Both extremes and the values around zero would reveal a lost sign or a detour through
    // scaling.
    const std::vector<std::int16_t> in = {-32768, -1, 0, 1, 32767};
    {
        Result<WavWriter> writer = WavWriter::create(dir / "a.wav", {1, 16000, 16, SampleKind::integer});
        ASSERT_TRUE(writer.ok());
        ASSERT_TRUE(writer->write(std::span(in)).ok());
    }  // finalised by the destructor
    Result<WavReader> reader = WavReader::open(dir / "a.wav");
    ASSERT_TRUE(reader.ok());
    Result<std::vector<std::int16_t>> out = reader->read_i16();
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(*out, in);

    // Another format gives no 16-bit samples.
    Result<WavWriter> f = WavWriter::create(dir / "f.wav", {1, 16000, 32, SampleKind::floating});
    ASSERT_TRUE(f.ok());
    const std::vector<float> half = {0.5F};
    ASSERT_TRUE(f->write(std::span(half)).ok());
    ASSERT_TRUE(f->finalize().ok());
    // Asking a float file for 16-bit samples succeeds with an empty vector. A caller that must
    // tell this from an empty recording has to look at the spec.
    EXPECT_TRUE(WavReader::open(dir / "f.wav")->read_i16()->empty());
}

TEST(Wav, ADataChunkCutShortOrOfUnknownSizeReadsTheWholeSamplesPresent) {
    test::TempDir dir;
    const fs::path path = dir / "cut.wav";
    std::vector<std::int16_t> in(100);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::int16_t>(i);
    {
        Result<WavWriter> writer = WavWriter::create(path, {1, 16000, 16, SampleKind::integer});
        ASSERT_TRUE(writer.ok());
        ASSERT_TRUE(writer->write(std::span(in)).ok());
    }
    // The header still announces 200 bytes while only 197 remain, so the reader has to go by the
    // file's real length and round down to whole samples.
    fs::resize_file(path, 44 + 197);  // 98 whole samples and half of one
    Result<WavReader> cut = WavReader::open(path);
    ASSERT_TRUE(cut.ok());
    Result<std::vector<std::int16_t>> samples = cut->read_i16();
    ASSERT_TRUE(samples.ok());
    EXPECT_EQ(*samples, std::vector<std::int16_t>(in.begin(), in.begin() + 98));

    // A streamed file announces 0xFFFFFFFF or 0 bytes of data; ffmpeg reads both to the end of the file.
    for (const std::uint32_t placeholder : {0xFFFFFFFFU, 0U}) {
        // Opening for both input and output changes the header in place; output alone would empty
        // the file.
        std::fstream patch(path, std::ios::binary | std::ios::in | std::ios::out);
        // Offset 40 holds the data size in a 44-byte header.
        patch.seekp(40);
        patch.write(le32(placeholder).data(), 4);
        // Closing flushes the patch before the reader opens the same path.
        patch.close();
        // The file still holds 197 data bytes, so both placeholders give 98 samples again. A size
        // of zero followed by data therefore does not mean an empty recording.
        EXPECT_EQ(WavReader::open(path)->sample_count(), 98U) << placeholder;
    }
}

TEST(Wav, AFileBeingWrittenIsWholeAfterEveryFlush) {
    test::TempDir dir;
    const fs::path path = dir / "growing.wav";
    Result<WavWriter> writer = WavWriter::create(path, {1, 16000, 16, SampleKind::integer});
    ASSERT_TRUE(writer.ok());
    // More than the writer buffers: it flushes on its own, and the file read meanwhile is whole up to there.
    const std::vector<std::int16_t> long_block(40000, 7);
    ASSERT_TRUE(writer->write(std::span(long_block)).ok());
    // Read before any commit, so whatever lies beyond the header got there by the writer's own
    // flush. How much that is stays open; the header only has to agree with it.
    const std::vector<char> flushed = file_bytes(path);
    ASSERT_GT(flushed.size(), 44U);
    EXPECT_TRUE(test::header_sizes_are_right(path, static_cast<std::uint32_t>(flushed.size() - 44)));
    // Commit pushes out the buffered rest, after which the header must announce all 80000 bytes.
    ASSERT_TRUE(writer->commit().ok());
    EXPECT_TRUE(test::header_sizes_are_right(path, 80000));
    const std::vector<std::int16_t> more = {1, 2, 3};
    ASSERT_TRUE(writer->write(std::span(more)).ok());
    // A commit does not end the file: three more samples add 6 bytes, and the sizes in the header
    // are rewritten to match.
    ASSERT_TRUE(writer->commit().ok());
    EXPECT_TRUE(test::header_sizes_are_right(path, 80006));
    EXPECT_EQ(WavReader::open(path)->sample_count(), 40003U);
}

TEST(Wav, ADiskThatFillsKeepsTheWholeFramesThatReachedIt) {
    test::TempDir dir;
    const fs::path path = dir / "full.wav";
    Result<WavWriter> writer = WavWriter::create(path, {2, 16000, 16, SampleKind::integer});
    ASSERT_TRUE(writer.ok());
    std::vector<std::int16_t> frames(1200);  // 600 stereo frames, 2400 bytes
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<std::int16_t>(i);
    ASSERT_TRUE(writer->write(std::span(frames)).ok());  // still buffered
    {
        // The limit cuts inside a frame on purpose. A stereo 16-bit frame is 4 bytes, so 1001
        // bytes hold 250 frames and one stray byte, which must not count as data.
        const test::FileSizeLimit full(44 + 1001);  // room for 250 frames and one byte of the next
        ASSERT_TRUE(full.held());
        const Result<void> committed = writer->commit();
        ASSERT_FALSE(committed.ok());
        // A file size limit reports EFBIG, so the commit error carries that text and not the one
        // for a full disk.
        EXPECT_EQ(committed.error().message(), std::strerror(EFBIG));
        // 250 frames of 4 bytes; the count falls back to what reached the file, not the 2400 bytes
        // accepted by write().
        EXPECT_EQ(writer->data_bytes(), 1000U);
        // The disk said no: later writes are refused with the same error, also once there is room again.
        const Result<void> later = writer->write(std::span(frames).first(4));
        ASSERT_FALSE(later.ok());
        EXPECT_EQ(later.error().message(), committed.error().message());
    }
    // The limit has been lifted at the end of the block above, yet the writer remembers its
    // failure.
    EXPECT_FALSE(writer->write(std::span(frames).first(4)).ok());
    // A failed writer can still be finalized, and this leaves a header that fits the 1000 bytes
    // kept.
    ASSERT_TRUE(writer->finalize().ok());
    EXPECT_TRUE(test::header_sizes_are_right(path, 1000));
    // 250 stereo frames are 500 interleaved samples.
    EXPECT_EQ(*WavReader::open(path)->read_i16(), std::vector<std::int16_t>(frames.begin(), frames.begin() + 500));

    // What is a full disk and what is not.
    EXPECT_TRUE(is_out_of_room(Error(std::strerror(ENOSPC))));
    // An exceeded quota counts as out of room, and added context must not hide the cause.
    EXPECT_TRUE(is_out_of_room(Error(std::strerror(EDQUOT)).context("failed to create temp WAV")));
    // The error used to stand in for a full disk above is itself not classed as one, and neither
    // is a general I/O error.
    EXPECT_FALSE(is_out_of_room(Error(std::strerror(EFBIG))));
    EXPECT_FALSE(is_out_of_room(Error(std::strerror(EIO))));
}

TEST(Wav, TheSizeLimitKeepsWholeFramesAndAValidFile) {
    test::TempDir dir;
    const fs::path path = dir / "limit.wav";
    // Ten bytes fit two frames of 4 bytes; a third would bring the data to 12. The limit therefore
    // stops at 8 rather than splitting a frame.
    Result<WavWriter> writer =
        WavWriter::create(path, {2, 16000, 16, SampleKind::integer}, {CreateMode::truncate, /*max_data_bytes=*/10});
    ASSERT_TRUE(writer.ok());
    const std::vector<std::int16_t> frames = {1, 2, 3, 4, 5, 6};  // three stereo frames, 12 bytes
    // The write reports an error although part of the block was kept, so a caller must not take
    // failure to mean that nothing was written.
    Result<void> w = writer->write(std::span(frames));
    ASSERT_FALSE(w.ok());
    EXPECT_EQ(w.error().message(), WavWriter::k_size_limit_text);
    EXPECT_TRUE(writer->limit_reached());
    EXPECT_EQ(writer->data_bytes(), 8U);  // two whole frames
    // Once the limit is reached, even a single further frame is refused.
    EXPECT_FALSE(writer->write(std::span(frames).first(2)).ok());
    ASSERT_TRUE(writer->finalize().ok());

    Result<WavReader> reader = WavReader::open(path);
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(*reader->read_i16(), (std::vector<std::int16_t>{1, 2, 3, 4}));
}

TEST(Wav, WritesMustMatchTheFormatAndExclusiveCreationRefusesAnExistingFile) {
    test::TempDir dir;
    Result<WavWriter> writer = WavWriter::create(dir / "a.wav", {1, 16000, 16, SampleKind::integer});
    ASSERT_TRUE(writer.ok());
    const std::vector<float> half = {0.5F};
    // Float samples do not fit a 16-bit file. The write is refused as a whole, without conversion,
    // and the byte count stays at zero.
    EXPECT_FALSE(writer->write(std::span(half)).ok());
    EXPECT_EQ(writer->data_bytes(), 0U);

    // The first writer has already created this path, so exclusive mode must fail instead of
    // truncating it.
    Result<WavWriter> again =
        WavWriter::create(dir / "a.wav", {1, 16000, 16, SampleKind::integer}, {CreateMode::exclusive});
    EXPECT_FALSE(again.ok());
    // A bit depth of 12 is refused at creation, before any sample is written.
    EXPECT_FALSE(WavWriter::create(dir / "b.wav", {1, 16000, 12, SampleKind::integer}).ok());
}

TEST(Wav, FilesThatAreNoSupportedWaveAreRefused) {
    // The length 4 is needed because the literals contain zero bytes, at which a plain C string
    // would end.
    const std::string fmt_pcm16 = "fmt " + le32(16) + std::string("\x01\x00\x01\x00", 4) + le32(16000) + le32(32000) +
                                  std::string("\x02\x00\x10\x00", 4);
    // Differs from the block above only in the format tag: hex 55 is the 85 named in the expected
    // message.
    const std::string fmt_mp3 = "fmt " + le32(16) + std::string("\x55\x00\x01\x00", 4) + le32(16000) + le32(32000) +
                                std::string("\x02\x00\x10\x00", 4);
    // The RIFF sizes match the content, so each file fails for the intended reason: WAVE takes 4
    // bytes, a fmt chunk 24 and an empty data chunk 8, giving 28 without data and 36 with it.
    const struct {
        std::string name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"empty", "", "no RIFF tag found"},
        {"text", "hello world, no audio here", "no RIFF tag found"},
        {"not WAVE", "RIFF" + le32(4) + "AVI ", "no WAVE tag found"},
        {"data first", "RIFF" + le32(12) + "WAVE" + "data" + le32(0), "no fmt chunk found before the data chunk"},
        {"no data", "RIFF" + le32(28) + "WAVE" + fmt_pcm16, "no data chunk found"},
        {"mp3 inside", "RIFF" + le32(36) + "WAVE" + fmt_mp3 + "data" + le32(0), "unsupported WAV format tag 85"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row overwrites the same file, and opening it for output discards the previous row's
        // bytes.
        write_bytes(dir / "x.wav", c.bytes);
        Result<WavReader> reader = WavReader::open(dir / "x.wav");
        ASSERT_FALSE(reader.ok());
        EXPECT_EQ(reader.error().message(), c.message);
    }
    // A path that does not exist gives an error result as well.
    EXPECT_FALSE(WavReader::open(dir / "missing.wav").ok());
}

}  // namespace
}  // namespace orlavinth::audio
