// The rules of live sessions that need no session: option normalisation, buffer sizes, the ring limit, where a
// captured block goes, the silence test, the level meter's window, and the streaming path's conversion and mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "live/audio_math.hpp"
#include "live/capture.hpp"
#include "live/options.hpp"
#include "live/session_audio.hpp"
#include "live/streaming.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::live {
namespace {

// Copies the values in the machine's own byte order, as captured samples would lie in memory. The
// empty case is skipped because data() of an empty vector may be null, which memcpy does not
// accept.
template <typename T>
Bytes bytes_of(const std::vector<T>& values) {
    Bytes out(values.size() * sizeof(T));
    if (!out.empty()) std::memcpy(out.data(), values.data(), out.size());
    return out;
}

TEST(LiveOptions, DefaultsClampsAndTheEnginePath) {
    // At most one of the three paths is on in a row: a usable streaming engine comes first, then
    // an in-process chunk engine, then the sidecar. An empty streaming engine or "whisper" does
    // not select an in-process one. Agreement lowers the default interval from 2000 to 1500 and is
    // dropped where in-process chunks are used. With live_transcribe off, all paths and agreement
    // are off, whatever else was asked for.
    const struct {
        const char* name;
        LiveRequest request;
        std::uint64_t interval;
        float window;
        float buffer;
        bool streaming;
        bool in_process;
        bool sidecar;
        bool agreement;
    } cases[] = {
        {"defaults", {}, 2000, 2.5F, 8.0F, false, false, true, false},
        {"low clamps",
         {.pass_window_sec = 0.2F, .update_interval_ms = 100, .max_buffer_sec = 2.0F},
         500,
         1.0F,
         4.0F,
         false,
         false,
         true,
         false},
        {"high clamps",
         {.pass_window_sec = 12.0F, .update_interval_ms = 10000, .max_buffer_sec = 100.0F},
         4000,
         8.0F,
         30.0F,
         false,
         false,
         true,
         false},
        {"agreement on the sidecar path", {.agreement = true}, 1500, 2.5F, 8.0F, false, false, true, true},
        {"agreement on in-process chunks is off",
         {.live_engine = "sensevoice", .agreement = true},
         2000,
         2.5F,
         8.0F,
         false,
         true,
         false,
         false},
        {"agreement caps the streaming interval too",
         {.streaming_engine = "zipformer", .agreement = true},
         1500,
         2.5F,
         8.0F,
         true,
         false,
         false,
         true},
        {"whisper means the sidecar", {.live_engine = "whisper"}, 2000, 2.5F, 8.0F, false, false, true, false},
        {"a streaming whisper falls to the chunk engine",
         {.live_engine = "sensevoice", .streaming_engine = "whisper"},
         2000,
         2.5F,
         8.0F,
         false,
         true,
         false,
         false},
        {"streaming wins over chunks",
         {.live_engine = "sensevoice", .streaming_engine = "zipformer"},
         2000,
         2.5F,
         8.0F,
         true,
         false,
         false,
         false},
        {"an empty streaming engine is absent", {.streaming_engine = ""}, 2000, 2.5F, 8.0F, false, false, true, false},
        {"capture only",
         {.live_transcribe = false, .streaming_engine = "zipformer", .agreement = true},
         2000,
         2.5F,
         8.0F,
         false,
         false,
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LiveOptions o = normalize_options(c.request);
        EXPECT_EQ(o.update_interval_ms, c.interval);
        // Exact comparison of floats works here because the defaults and limits in the table, such
        // as 2.5 and 30, have exact binary forms.
        EXPECT_EQ(o.pass_window_sec, c.window);
        EXPECT_EQ(o.max_buffer_sec, c.buffer);
        EXPECT_EQ(o.streaming, c.streaming);
        EXPECT_EQ(o.in_process_chunks, c.in_process);
        EXPECT_EQ(o.sidecar_chunks(), c.sidecar);
        EXPECT_EQ(o.agreement, c.agreement);
    }
}

TEST(LiveCapture, SizesOfAStereoFloatMicrophone) {
    // 48000 frames × 2 channels × 4 bytes make 384000 bytes a second. A chunk of 2.5 seconds is
    // then 960000 bytes and a buffer of 8 seconds 3072000.
    const SourceFormat f32{48000, 2, 32, false};
    EXPECT_EQ(f32.bytes_per_second(), 384000U);
    const SourceSizes chunks = source_sizes(f32, 2.5F, 8.0F, false);
    EXPECT_EQ(chunks.chunk_bytes, 960000U);
    EXPECT_EQ(chunks.ring_limit, 3072000U);
    // With the last argument true the limit is 23040000 / 384000 = 60 seconds, even though the
    // same 8 seconds are passed in.
    EXPECT_EQ(source_sizes(f32, 2.5F, 8.0F, true).ring_limit, 23040000U);
    // Converting a negative, NaN or too large float to an unsigned integer is undefined in C++, so
    // these inputs need fixed results: zero for the first two and the largest count for the last.
    EXPECT_EQ(saturating_count(-1.0F), 0U);
    EXPECT_EQ(saturating_count(NAN), 0U);
    EXPECT_EQ(saturating_count(1e30F), std::numeric_limits<std::uint64_t>::max());
}

TEST(LiveCapture, TheRingDropsItsOldestBytesButNeverNewAudio) {
    // With a limit of 100, a ring of 80 and a block of 30 make 110, so the 10 oldest bytes go. A
    // block of 150 pushes out all 80 old bytes and is still kept whole, which leaves the ring
    // above its limit: the limit trims old audio and does not shorten a block.
    const struct {
        std::size_t ring;
        std::size_t block;
        std::uint64_t removed;
        std::size_t after;
    } cases[] = {{80, 30, 10, 100}, {80, 150, 80, 150}, {0, 100, 0, 100}, {50, 20, 0, 70}};
    for (const auto& c : cases) {
        Bytes ring(c.ring, std::byte{1});
        const Bytes block(c.block, std::byte{2});
        EXPECT_EQ(push_with_limit(ring, block, 100), c.removed);
        ASSERT_EQ(ring.size(), c.after);
        EXPECT_EQ(ring.back(), std::byte{2});
        // Old bytes are marked 1 and new ones 2, so this count proves that the whole block arrived
        // and that what was removed came from the old audio.
        EXPECT_EQ(std::count(ring.begin(), ring.end(), std::byte{2}), static_cast<std::ptrdiff_t>(c.block));
    }
}

TEST(LiveCapture, ABusyBufferLosesTheBlockOnTheChunkPathsOnly) {
    test::TempDir dir;
    const SourceFormat format{16000, 1, 16, true};
    Result<std::shared_ptr<SessionAudio>> audio = SessionAudio::create(dir / "session.wav", format, 1000, {});
    ASSERT_TRUE(audio.ok());
    // The limit of 1000 bytes is far above the 10-byte block, so a loss in this test can come from
    // the held lock alone and not from a full ring.
    CaptureTargets targets{std::make_shared<Guarded<Bytes>>(), *audio, std::make_shared<LevelTap>(format), 1000, false,
                           std::make_shared<DropCounters>()};
    const Bytes block(10, std::byte{3});
    {
        // The lock is held by the same thread that pushes, so the push has to give up at once
        // instead of waiting for it. The inner scope releases it before the ring is locked again
        // for the check.
        auto held = targets.ring->lock();  // the session loop copying a chunk out
        push_captured_audio(targets, block);
    }
    EXPECT_TRUE(targets.ring->lock()->empty());
    // The recording takes a separate path from the ring, so the session file still gets the full
    // block that live transcription lost.
    EXPECT_EQ((*audio)->finish().data_bytes, 10U);
    // The counter holds bytes, not blocks: one lost block of 10 bytes counts as 10.
    EXPECT_EQ(targets.drops->ring_busy.load(), 10U);
    EXPECT_EQ(targets.drops->audio_behind.load(), 0U);
}

TEST(LiveCapture, TheLevelTapMeasuresTheNewestTenthOfASecondWhateverTheBlocks) {
    const SourceFormat format{16000, 1, 16, true};  // 3200 bytes a tenth of a second
    const struct {
        const char* name;
        std::vector<std::size_t> blocks;  // samples per block
    } cases[] = {
        {"small blocks", std::vector<std::size_t>(40, 160)},
        {"one block longer than the window", {5000}},
        {"small, large, small", {100, 2000, 37, 1600, 3}},
        {"less than a window", {10, 20}},
    };
    // The tap sees one block at a time, while the reference measures the newest part of the whole
    // stream kept in "all". Comparing after each block also covers the time before the window has
    // filled up.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LevelTap tap(format);
        Bytes all;
        std::int16_t value = 0;
        for (const std::size_t samples : c.blocks) {
            std::vector<std::int16_t> block(samples);
            // The value runs on across blocks, so a tap that kept the wrong stretch of audio would
            // usually measure another level. The largest sample is 2999 × 7 = 20993, which fits in
            // 16 bits.
            for (std::int16_t& s : block) s = static_cast<std::int16_t>(value++ % 3000 * 7);
            const Bytes bytes = bytes_of(block);
            tap.push(bytes);
            all.insert(all.end(), bytes.begin(), bytes.end());
            EXPECT_EQ(tap.level(), level_of_newest(all, format));
        }
    }
}

// The 16-bit limit lies between 29 and 30, about 0.0009 of full scale, and the float limit between
// 0.001 and 0.002. Signs alternate in the 16-bit rows, so a plain average would be zero and call
// both silent; the size of the samples has to count. Bytes too few for one sample are silent,
// whereas 32-bit integers are not, even when they are all zero.
TEST(LiveAudio, SilenceTest) {
    const struct {
        const char* name;
        Bytes bytes;
        std::uint16_t bits;
        bool integer;
        bool silent;
    } cases[] = {
        {"16-bit at +-29", bytes_of<std::int16_t>({29, -29, 29, -29}), 16, true, true},
        {"16-bit at +-30", bytes_of<std::int16_t>({30, -30, 30, -30}), 16, true, false},
        {"32-bit integers are never silent", bytes_of<std::int32_t>({0, 0}), 32, true, false},
        {"one byte of 16-bit", Bytes(1), 16, true, true},
        {"float 0.001", bytes_of<float>({0.001F, 0.001F}), 32, false, true},
        {"float 0.002", bytes_of<float>({0.002F, 0.002F}), 32, false, false},
        {"three float bytes", Bytes(3), 32, false, true},
        {"NaN is not silent", bytes_of<float>({NAN}), 32, false, false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_silent(c.bytes, c.bits, c.integer), c.silent) << c.name;
}

TEST(LiveAudio, LevelOfTheNewestTenthOfASecond) {
    const SourceFormat i16{16000, 1, 16, true};
    const SourceFormat f32{16000, 1, 32, false};
    // Levels run from 0 to 1, with -32768 / 32768 as full scale. The buffers of 3200 samples last
    // 0.2 seconds, twice the measured window. The 32-bit integer row holds samples at half scale
    // and still expects 0, because that format is not measured.
    const struct {
        const char* name;
        Bytes buffer;
        SourceFormat format;
        float level;
    } cases[] = {
        {"digital silence", bytes_of(std::vector<std::int16_t>(3200, 0)), i16, 0.0F},
        {"full scale negative", bytes_of(std::vector<std::int16_t>(3200, -32768)), i16, 1.0F},
        {"float 0.5", bytes_of(std::vector<float>(3200, 0.5F)), f32, 0.5F},
        // Only the newest 1600 samples count.
        {"older loud audio is out of the window",
         [] {
             // The loud half comes first and the zeros are appended after it, so a window even one
             // sample too long would give a level above 0.
             std::vector<std::int16_t> v(1600, 32767);
             v.resize(3200, 0);
             return bytes_of(v);
         }(),
         i16, 0.0F},
        {"a short buffer is measured whole", bytes_of(std::vector<float>(10, 0.25F)), f32, 0.25F},
        {"empty", Bytes(), f32, 0.0F},
        {"32-bit integers are not measured", bytes_of(std::vector<std::int32_t>(100, 1 << 30)),
         SourceFormat{16000, 1, 32, true}, 0.0F},
    };
    for (const auto& c : cases) EXPECT_NEAR(level_of_newest(c.buffer, c.format), c.level, 1e-6) << c.name;
}

TEST(LiveStreaming, ConversionDownMixAndResampling) {
    // 0.1 s of 48 kHz stereo 16-bit: 4800 frames, 1600 samples at 16 kHz.
    EXPECT_EQ(to_mono_16k(Bytes(19200), {48000, 2, 16, true}).size(), 1600U);
    // One 44.1 kHz sample stays one sample, unchanged.
    const std::vector<float> one = to_mono_16k(bytes_of<std::int16_t>({16384}), {44100, 1, 16, true});
    // One sample at 44.1 kHz is about 0.36 of a sample at 16 kHz; plain rounding would lose it.
    // The size is asserted before the element is read.
    ASSERT_EQ(one.size(), 1U);
    EXPECT_FLOAT_EQ(one[0], 0.5F);
    // A trailing incomplete frame is the mean of what it has.
    const std::vector<float> frames = to_mono_16k(bytes_of<float>({0.2F, 0.4F, 0.6F}), {16000, 2, 32, false});
    // The second frame holds one of its two channels, so its mean is 0.6 / 1 and not 0.6 / 2.
    EXPECT_EQ(frames, (std::vector<float>{0.3F, 0.6F}));
    // 8-bit audio is read as signed here: -128 / 128 gives exactly -1.
    EXPECT_FLOAT_EQ(to_mono_16k(bytes_of<std::int8_t>({-128}), {16000, 1, 8, true})[0], -1.0F);
}

TEST(LiveStreaming, TwoSourcesMixToTheirClampedMean) {
    const SourceFormat f32{16000, 1, 32, false};
    // Each call makes a ring of its own, filled with the given samples as 16 kHz mono float, so no
    // resampling or down-mix changes the values.
    const auto source = [&](std::vector<float> samples) {
        auto ring = std::make_shared<Guarded<Bytes>>();
        *ring->lock() = bytes_of(samples);
        return StreamingSource{ring, f32};
    };
    const MixedAudio mixed = drain_and_mix({source(std::vector<float>(4, 1.0F)), source({0.8F, 0.8F})});
    // The first two samples are (1.0 + 0.8) / 2 = 0.9. After that the shorter source has run out
    // and the mean is taken over the one still present, so the rest stays at 1.0 instead of
    // falling to 0.5.
    EXPECT_EQ(mixed.samples, (std::vector<float>{0.9F, 0.9F, 1.0F, 1.0F}));
    EXPECT_TRUE(mixed.had_audio);
    EXPECT_FALSE(mixed.all_silent);
    // A single source is never clamped; rings are left empty.
    const StreamingSource loud = source({1.5F});
    EXPECT_EQ(drain_and_mix({loud}).samples, std::vector<float>{1.5F});
    // The copy handed to the call above shares its ring with loud, so that call emptied it and
    // this one finds nothing.
    const MixedAudio nothing = drain_and_mix({loud});
    EXPECT_FALSE(nothing.had_audio);
    // No audio at all also counts as silent, so had_audio is needed to tell an empty ring from one
    // that held quiet sound.
    EXPECT_TRUE(nothing.all_silent);
    EXPECT_TRUE(nothing.samples.empty());
}

}  // namespace
}  // namespace orlavinth::live
