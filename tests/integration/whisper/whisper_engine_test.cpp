// whisper.cpp on the shared ggml, driven with generated models and real speech: an engine bump that breaks
// loading, encoding or decoding fails here first.
#include <gtest/gtest.h>
#include <whisper.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fixtures/whisper/tiny_whisper.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::test {
namespace {

// Writes small generated models to a temporary folder, loads them on the CPU, runs whisper_full
// over a speech recording and compares the text, times and token probabilities that come back. The
// order is the same throughout: write the model, load() it, check the pointer, read the samples,
// then transcribe(). A context is owned by a unique_ptr whose deleter calls whisper_free. Its
// results last only until the next run, so transcribe() copies them into Segment values that can
// be compared later.
struct ContextDeleter {
    void operator()(whisper_context* ctx) const { whisper_free(ctx); }
};
using WhisperContext = std::unique_ptr<whisper_context, ContextDeleter>;

// The times are in hundredths of a second. The defaulted comparison covers each field, so two
// equal segments also have the same tokens and exactly the same lowest probability.
struct Segment {
    std::string text;
    int64_t t0 = 0;
    int64_t t1 = 0;
    std::vector<whisper_token> tokens;
    // Starts at the highest possible value, so a segment without tokens keeps 1.
    float min_p = 1.0f;  // lowest probability of any of its tokens

    bool operator==(const Segment&) const = default;
};

// gtest looks this name up to print a Segment.
void PrintTo(const Segment& s, std::ostream* os) {  // NOLINT(readability-identifier-naming)
    *os << "[" << s.t0 << ", " << s.t1 << "] \"" << s.text << "\" min p " << s.min_p;
}

// A missing file gives an empty string, because the error_code overload of file_size reports the
// error without throwing.
std::string read_bytes(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return {};
    std::string bytes(size, '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(size));
    return bytes;
}

// 16-bit PCM, mono, 16 kHz WAV as floats in [-1, 1).
std::vector<float> read_wav(const std::filesystem::path& path) {
    const std::string bytes = read_bytes(path);
    // memcpy avoids a misaligned read and takes the bytes in the host's order, which fits WAV data
    // on a little-endian machine. Nothing is checked here, so the caller must know that the bytes
    // exist.
    const auto u16 = [&](size_t at) {
        uint16_t v = 0;
        std::memcpy(&v, bytes.data() + at, sizeof v);
        return v;
    };
    const auto u32 = [&](size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, sizeof v);
        return v;
    };
    // The first 12 bytes are "RIFF", a size and "WAVE"; the size check comes first so that both
    // comparisons have bytes to read.
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        ADD_FAILURE() << path << " is not a WAV file";
        return {};
    }
    bool pcm16_mono_16k = false;
    // Walks the chunks, each with a four-byte name and a four-byte size before its body. The loop
    // needs all 8 header bytes to be present.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string_view id(bytes.data() + at, 4);
        const size_t size = u32(at + 4);
        const size_t body = at + 8;
        // A chunk that claims more bytes than the file holds ends the walk, which then reports a
        // failure.
        if (body + size > bytes.size()) break;
        if (id == "fmt " && size >= 16) {
            // These offsets hold the format (1 is PCM), the channels, the sample rate and the bits
            // per sample. A data chunk is taken only after a matching format chunk; one that comes
            // earlier is skipped.
            pcm16_mono_16k = u16(body) == 1 && u16(body + 2) == 1 && u32(body + 4) == 16000 && u16(body + 14) == 16;
        } else if (id == "data" && pcm16_mono_16k) {
            std::vector<float> samples(size / 2);
            for (size_t i = 0; i < samples.size(); ++i) {
                // The cast to int16_t brings back the sign: 0x8000 becomes -32768 and so -1.0,
                // while 0x7FFF gives 32767 / 32768, just below 1.
                samples[i] = static_cast<float>(static_cast<int16_t>(u16(body + 2 * i))) / 32768.0f;
            }
            return samples;
        }
        // Bodies are padded to an even length. A 5-byte body at 20 ends at 25, so the next chunk
        // starts at 26.
        at = body + size + (size & 1);
    }
    ADD_FAILURE() << path << " has no 16-bit mono 16 kHz PCM data";
    return {};
}

// If the recording cannot be read, the failure is recorded and the result is empty.
std::vector<float> jfk() {
    return read_wav(std::filesystem::path(test_env("ORLAVINTH_SAMPLES_DIR")) / "jfk.wav");
}

// Gives a null pointer when the model cannot be loaded, so callers check it before use. The GPU is
// off, so the results do not depend on one being there.
WhisperContext load(const std::filesystem::path& model) {
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = false;
    return WhisperContext(whisper_init_from_file_with_params(model.c_str(), params));
}

whisper_full_params quiet_params(whisper_sampling_strategy strategy = WHISPER_SAMPLING_GREEDY) {
    whisper_full_params params = whisper_full_default_params(strategy);
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    return params;
}

// Without the temperature fallback an unsure step cannot be retried away: it shows as a low token probability.
whisper_full_params no_fallback_params(whisper_sampling_strategy strategy = WHISPER_SAMPLING_GREEDY) {
    whisper_full_params params = quiet_params(strategy);
    // With a step of zero only the starting temperature is tried.
    params.temperature_inc = 0.0f;
    return params;
}

std::vector<Segment> transcribe(whisper_context* ctx, const whisper_full_params& params,
                                const std::vector<float>& pcm) {
    // A fatal assertion cannot be used in a function that returns a value, so a failed run is
    // recorded and the loop goes on with what the context holds.
    EXPECT_EQ(whisper_full(ctx, params, pcm.data(), static_cast<int>(pcm.size())), 0);
    std::vector<Segment> segments;
    for (int i = 0; i < whisper_full_n_segments(ctx); ++i) {
        Segment s;
        // The text belongs to the context and is copied here, before another run can replace it.
        s.text = whisper_full_get_segment_text(ctx, i);
        s.t0 = whisper_full_get_segment_t0(ctx, i);
        s.t1 = whisper_full_get_segment_t1(ctx, i);
        for (int j = 0; j < whisper_full_n_tokens(ctx, i); ++j) {
            s.tokens.push_back(whisper_full_get_token_id(ctx, i, j));
            s.min_p = std::min(s.min_p, whisper_full_get_token_p(ctx, i, j));
        }
        segments.push_back(std::move(s));
    }
    return segments;
}

// Comparing these lists checks the number of segments and their texts in one step.
std::vector<std::string> texts(const std::vector<Segment>& segments) {
    std::vector<std::string> out;
    for (const Segment& s : segments) out.push_back(s.text);
    return out;
}

class WhisperEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // An empty callback silences the library. The setting is global to the process, so once
        // for the suite is enough.
        whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
    }

    TempDir m_dir;
};

TEST_F(WhisperEngine, DecodesTheKnownSegmentFromSpeechTheSameWayEveryTime) {
    const TinyWhisperOptions options;
    ASSERT_TRUE(write_tiny_whisper(m_dir / "a.bin", options).ok());
    ASSERT_TRUE(write_tiny_whisper(m_dir / "b.bin", options).ok());
    EXPECT_EQ(read_bytes(m_dir / "a.bin"), read_bytes(m_dir / "b.bin")) << "the same seed must write the same model";

    WhisperContext ctx = load(m_dir / "a.bin");
    ASSERT_NE(ctx, nullptr);
    const std::vector<float> pcm = jfk();
    ASSERT_FALSE(pcm.empty());

    const std::vector<Segment> first = transcribe(ctx.get(), quiet_params(), pcm);
    // Fatal, because the lines below read first[0].
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].text, " Hello");
    EXPECT_EQ(first[0].t0, 0);
    EXPECT_LT(first[0].t0, first[0].t1);
    EXPECT_GT(first[0].min_p, 0.99f);
    // A second run on the same context must match in each field, so state left behind by the first
    // one would show.
    EXPECT_EQ(transcribe(ctx.get(), quiet_params(), pcm), first);
}

TEST_F(WhisperEngine, EveryDecodingSettingYieldsTheOneKnownSegment) {
    ASSERT_TRUE(write_tiny_whisper(m_dir / "m.bin").ok());
    WhisperContext ctx = load(m_dir / "m.bin");
    ASSERT_NE(ctx, nullptr);
    const std::vector<float> pcm = jfk();

    struct Case {
        const char* name;
        whisper_full_params params;
    };
    // All the cases start from settings without fallback, so an unsure step stays visible in
    // min_p.
    std::vector<Case> cases{{"greedy", no_fallback_params()},
                            {"beam search", no_fallback_params(WHISPER_SAMPLING_BEAM_SEARCH)},
                            {"no timestamps", no_fallback_params()},
                            {"single segment", no_fallback_params()},
                            {"language detection", no_fallback_params()},
                            {"initial prompt", no_fallback_params()},
                            {"sampling", no_fallback_params()}};
    // The indices follow the list above: 2 is "no timestamps". A case put in the middle would
    // shift the ones after it.
    cases[2].params.no_timestamps = true;
    cases[3].params.single_segment = true;
    cases[4].params.language = "auto";
    cases[5].params.initial_prompt = "Hello, Fellow Americans.";
    // Above zero the decoder draws tokens at random by probability, so the known text comes out
    // reliably only if the model is very sure of each token.
    cases[6].params.temperature = 0.6f;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Segment> segments = transcribe(ctx.get(), c.params, pcm);
        ASSERT_EQ(texts(segments), std::vector<std::string>{" Hello"});
        EXPECT_GT(segments[0].min_p, 0.99f);
        // The detected language is checked only where detection was asked for.
        if (std::string_view(c.params.language) == "auto") {
            EXPECT_EQ(whisper_full_lang_id(ctx.get()), whisper_lang_id("en"));
        }
    }
}

TEST_F(WhisperEngine, AudioLongerThanOneWindowYieldsOneSegmentPerThirtySeconds) {
    ASSERT_TRUE(write_tiny_whisper(m_dir / "m.bin").ok());
    WhisperContext ctx = load(m_dir / "m.bin");
    ASSERT_NE(ctx, nullptr);
    const std::vector<float> once = jfk();
    std::vector<float> pcm;
    // The recording lasts 11 s, so three copies fill one 30 s window and run 3 s into a second
    // one, which gives the two segments expected below.
    for (int i = 0; i < 3; ++i) pcm.insert(pcm.end(), once.begin(), once.end());  // 33 s

    const std::vector<Segment> segments = transcribe(ctx.get(), quiet_params(), pcm);
    ASSERT_EQ(texts(segments), (std::vector<std::string>{" Hello", " Hello"}));
    // 3000 hundredths are 30 s, the end of the first window.
    EXPECT_GE(segments[1].t0, 3000) << "the second segment starts in the second window";
}

TEST_F(WhisperEngine, OptionsChooseTheWordsTheEndAndTheDimensions) {
    struct Case {
        const char* name;
        TinyWhisperOptions options;
    };
    std::vector<Case> cases(4);
    cases[0].name = "several words";
    cases[0].options.words = {" Good", " morning", "."};
    // 250 hundredths, so the segment must end at 2.5 s.
    cases[0].options.end_cs = 250;
    cases[1].name = "a repeated word";
    cases[1].options.words = {" la", " la", " la"};
    cases[2].name = "an end past the audio";
    // 30 s, although the recording lasts only 11: the end comes from the model and is not cut to
    // the audio.
    cases[2].options.end_cs = 3000;
    cases[3].name = "more layers, wider state";
    cases[3].options.n_state = 128;
    cases[3].options.n_head = 4;
    cases[3].options.n_audio_layer = 2;
    cases[3].options.n_text_layer = 3;
    cases[3].options.seed = 99;

    const std::vector<float> pcm = jfk();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path model = m_dir / "m.bin";
        ASSERT_TRUE(write_tiny_whisper(model, c.options).ok());
        // The context is freed at the end of each round, before the next one writes its model over
        // the same file.
        WhisperContext ctx = load(model);
        ASSERT_NE(ctx, nullptr);
        const std::vector<Segment> segments = transcribe(ctx.get(), quiet_params(), pcm);
        ASSERT_EQ(segments.size(), 1u);
        EXPECT_EQ(segments[0].text, tiny_whisper_text(c.options));
        // The end must be exact and not merely near, which also shows that the option reached the
        // model's timestamps.
        EXPECT_EQ(segments[0].t1, c.options.end_cs);
    }
}

TEST_F(WhisperEngine, ToolWritesTheLibrarysModelAndRejectsBadOptions) {
    const std::string tool = test_env("ORLAVINTH_BIN_DIR") + "/make_tiny_whisper";
    TinyWhisperOptions options;
    // The seed, words and end given here must match the tool's arguments below, or the two files
    // differ.
    options.seed = 7;
    options.words = {" Good", " morning."};
    options.end_cs = 250;
    ASSERT_TRUE(write_tiny_whisper(m_dir / "library.bin", options).ok());

    // Each argument is a separate string, so the leading space in " Good" reaches the tool as part
    // of the word.
    const ChildResult made = run_child({tool, (m_dir / "tool.bin").string(), "--seed", "7", "--word", " Good", "--word",
                                        " morning.", "--end-cs", "250"});
    ASSERT_TRUE(made.succeeded()) << made.describe() << made.err;
    EXPECT_EQ(read_bytes(m_dir / "tool.bin"), read_bytes(m_dir / "library.bin"));

    // A well-formed command with a refused value ends with 1 and names the option on standard
    // error; the wrong usage further down ends with 2, so a caller can tell them apart.
    const ChildResult bad_option = run_child({tool, (m_dir / "bad.bin").string(), "--end-cs", "3"});
    EXPECT_EQ(bad_option.exit_code, 1) << bad_option.describe();
    EXPECT_NE(bad_option.err.find("end_cs"), std::string::npos) << bad_option.err;
    const ChildResult bad_usage = run_child({tool, "--shape", "huge", (m_dir / "bad.bin").string()});
    EXPECT_EQ(bad_usage.exit_code, 2) << bad_usage.describe();
}

}  // namespace
}  // namespace orlavinth::test
