/*
 * Checks what the client sends to the sidecar and how it words errors: the form parts of a
 * transcription, the JSON body of a load request and the error code. The form tests go through
 * parts_of, which flattens the result of transcribe_form into name and value pairs in sending
 * order. The file and stream parts come first in the forms compared here, so a single further
 * option is found at index 2.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "sidecar_client/nolt_load.hpp"
#include "sidecar_client/nolt_transcription_request.hpp"

namespace orlavinth::sidecar_client {
namespace {

using Parts = std::vector<std::pair<std::string, std::string>>;

// Name and value of each text part; the file part as "file" with its file name and type.
Parts parts_of(const TranscribeOptions& options) {
    Parts out;
    for (const auto& part : transcribe_form(options)) {
        if (part.path) {
            out.emplace_back(part.name, part.filename + " " + part.content_type);
        } else {
            out.emplace_back(part.name, part.data);
        }
    }
    return out;
}

TEST(TranscribeForm, SendsOnlyWhatDiffersFromTheDefaults) {
    // Zero, empty text, false and a beam size of -1 count as not given. The spelling beam_search
    // sends nothing either, whereas "beam search" in the test after this is sent as beam_search;
    // verbose adds no part.
    TranscribeOptions quiet;
    quiet.path = "/audio/talk.mp3";
    quiet.n_threads = 0;
    quiet.temperature = 0.0F;
    quiet.translate = false;
    quiet.lang = "";
    quiet.init_prompt = "";
    quiet.beam_size = -1;
    quiet.verbose = true;
    quiet.sampling_strategy = "beam_search";
    quiet.word_timestamps = false;
    quiet.vad_model = "";
    EXPECT_EQ(parts_of(quiet), (Parts{{"file", "talk.mp3 application/octet-stream"}, {"stream", "true"}}));

    TranscribeOptions nan;
    nan.path = "a.wav";
    // NaN compares unequal to 0, so a plain test against zero would let it into the form.
    nan.temperature = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(parts_of(nan).size(), 2U);
}

TEST(TranscribeForm, SendsEveryOptionInTheDocumentedOrder) {
    TranscribeOptions all;
    all.path = "/x/r\xC3\xA9union.wav";
    all.vad_model = "/m/ggml-silero-v6.2.0.bin";
    all.stable_timestamps = true;
    all.diarize_model = "d";
    all.beam_size = 5;
    all.best_of = 2;
    all.sampling_strategy = "beam search";
    all.max_sentence_len = 40;
    all.word_timestamps = true;
    all.max_text_ctx = 64;
    all.temperature = 0.2F;
    all.n_threads = 4;
    all.init_prompt = "Names: Orla";
    all.translate = true;
    all.lang = "de";
    // Some part names differ from the members: lang is sent as language, init_prompt as prompt and
    // max_sentence_len as max_segment_len. The comparison covers order too, so moving a part
    // breaks it.
    EXPECT_EQ(parts_of(all), (Parts{
                                 {"file", "r\xC3\xA9union.wav application/octet-stream"},
                                 {"stream", "true"},
                                 {"language", "de"},
                                 {"translate", "true"},
                                 {"prompt", "Names: Orla"},
                                 {"n_threads", "4"},
                                 {"temperature", "0.2"},
                                 {"max_text_ctx", "64"},
                                 {"word_timestamps", "true"},
                                 {"max_segment_len", "40"},
                                 {"sampling_strategy", "beam_search"},
                                 {"best_of", "2"},
                                 {"beam_size", "5"},
                                 {"diarize_model", "d"},
                                 {"stable_timestamps", "true"},
                                 {"vad_model", "/m/ggml-silero-v6.2.0.bin"},
                             }));
}

TEST(TranscribeForm, WritesTemperatureAsTheShortestDecimalWithoutExponent) {
    // The float 0.2 widened to double is about 0.200000003, so the digits must be the shortest
    // that give back the float, and 1e-7 has to be written out in full.
    const std::pair<float, const char*> cases[] = {{0.2F, "0.2"}, {1.0F, "1"}, {1e-7F, "0.0000001"}, {2.5F, "2.5"}};
    for (const auto& [value, text] : cases) {
        TranscribeOptions options;
        options.path = "a.wav";
        options.temperature = value;
        const Parts parts = parts_of(options);
        ASSERT_EQ(parts.size(), 3U);
        EXPECT_EQ(parts[2], (std::pair<std::string, std::string>{"temperature", text}));
    }
}

TEST(TranscribeForm, SendsOnlyTheEndOfALongPromptCutBetweenCharacters) {
    TranscribeOptions options;
    options.path = "a.wav";
    // "é" is two bytes: a cut at a fixed byte count would split one.
    options.init_prompt = "start " + std::string(3000, 'x') + [] {
        std::string s;
        for (int i = 0; i < 3000; ++i) s += "\xC3\xA9";
        return s;
    }() + " end";
    // The prompt has 6 + 3000 + 6000 + 4 = 9010 bytes. The last 2048 lie wholly within the
    // two-byte letters and " end", so the start and every x are dropped.
    const Parts parts = parts_of(options);
    ASSERT_EQ(parts.size(), 3U);
    const std::string& sent = parts[2].second;
    EXPECT_EQ(parts[2].first, "prompt");
    EXPECT_LE(sent.size(), 2048U);
    // Guards against cutting away much more than the limit requires.
    EXPECT_GT(sent.size(), 2000U);
    EXPECT_EQ(sent.substr(sent.size() - 4), " end");
    EXPECT_EQ(sent.substr(0, 2), "\xC3\xA9") << "starts at a character";
}

TEST(LoadRequestBody, NamesTheGpuOnlyWhenGivenAndTheFallBackOnlyWhenOff) {
    // A missing device leaves gpu_device out, while 0 and -1 are both written, so absence must be
    // told by the empty optional and not by the number.
    EXPECT_EQ(load_request_body("/m/a.bin", std::nullopt, GpuUse::as_requested), R"({"path":"/m/a.bin"})");
    EXPECT_EQ(load_request_body("/m/a.bin", 0, GpuUse::as_requested), R"({"path":"/m/a.bin","gpu_device":0})");
    EXPECT_EQ(load_request_body("/m/a.bin", -1, GpuUse::off), R"({"path":"/m/a.bin","gpu_device":-1,"no_gpu":true})");
}

TEST(NoltErrorCode, FallsBackToInternalErrorOnlyWhenThereIsNoCode) {
    EXPECT_EQ(nolt_error_code(std::nullopt), "internal_error");
    // An empty code is passed on unchanged; only a missing one is replaced.
    EXPECT_EQ(nolt_error_code(""), "");
    EXPECT_EQ(nolt_error_code("decode_failed"), "decode_failed");
    // This error carries no code, so it gets internal_error, and only its outermost context
    // becomes the message.
    const NoltApiError from = nolt_api_error_from(Error("inner").context("outer"));
    EXPECT_EQ(from.code, "internal_error");
    EXPECT_EQ(from.message, "outer");
    EXPECT_EQ((NoltApiError{"no_model", "Load first."}).text(), "[no_model] Load first.");
}

}  // namespace
}  // namespace orlavinth::sidecar_client
