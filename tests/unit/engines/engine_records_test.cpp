// The records our code hands sherpa-onnx, member by member, and the small pure rules around the engines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "cmd/f32_json.hpp"
#include "engines/c_texts.hpp"
#include "engines/diarization.hpp"
#include "engines/offline_model.hpp"
#include "engines/qwen3_asr.hpp"
#include "engines/speaker_embeddings.hpp"
#include "engines/streaming_recognizer.hpp"
#include "sherpa/abi_fields.hpp"

namespace orlavinth::engines {
namespace {

namespace abi = test::sherpa_abi;

// Reads one text member by its byte offset, which lets a loop go through members of nested records
// without naming them. The offset must belong to a const char* member. Only the pointer is copied,
// so the text stays readable only as long as whatever holds it for the record.
const char* text_at(const void* record, std::size_t offset) {
    const char* text = nullptr;
    std::memcpy(&text, static_cast<const std::byte*>(record) + offset, sizeof text);
    return text;
}

// Every text member the library prints, plus the one it does not (hr.dict_dir).
std::vector<std::pair<std::string_view, std::size_t>> offline_text_members() {
    std::vector<std::pair<std::string_view, std::size_t>> members;
    for (const abi::Field& f : abi::k_offline_fields) {
        if (f.kind == abi::Kind::text) members.emplace_back(f.member, f.offset);
    }
    members.emplace_back("hr.dict_dir", offsetof(SherpaOnnxOfflineRecognizerConfig, hr.dict_dir));
    return members;
}

TEST(OfflineRecord, DefaultsLeaveNoTextNullAndSetTheFixedNumbers) {
    const OfflineConfig config = default_offline_config();
    for (const auto& [member, offset] : offline_text_members()) {
        const char* text = text_at(&config.record, offset);
        // Null and empty are different here: an unused text has to point to an empty string. The
        // check ends the test before the text is compared.
        ASSERT_NE(text, nullptr) << member;
        // In the defaults the provider is still empty; the test of the families below expects cpu
        // once a model is filled in.
        EXPECT_STREQ(text, member == "decoding_method" ? "greedy_search" : "") << member;
    }
    EXPECT_EQ(config.record.feat_config.sample_rate, 16000);
    EXPECT_EQ(config.record.feat_config.feature_dim, 80);
    EXPECT_EQ(config.record.model_config.num_threads, 4);
    EXPECT_EQ(config.record.model_config.debug, 0);
    EXPECT_EQ(config.record.model_config.sense_voice.use_itn, 0);
    // Zero until a Qwen3 model is configured, when it becomes 3200.
    EXPECT_EQ(config.record.model_config.qwen3_asr.max_total_len, 0);
}

// Builds a record for each family and then goes through every text member, not just those the
// family uses. A path that ends up in another family's member therefore fails, as does one that is
// missing.
TEST(OfflineRecord, EachFamilySetsItsOwnMembersOnly) {
    using R = ModelRole;
    using Config = SherpaOnnxOfflineRecognizerConfig;
    struct Case {
        Family family;
        std::vector<ModelFile> files;
        // Text members expected to differ from "" (offsets), with their values.
        std::vector<std::pair<std::size_t, std::string>> texts;
    };
    // These three are filled for each family in the table, so they are handled in the loop and the
    // rows list only what is particular to them.
    const std::size_t tokens = offsetof(Config, model_config.tokens);
    const std::size_t provider = offsetof(Config, model_config.provider);
    const std::size_t decoding = offsetof(Config, decoding_method);
    // Parakeet and x_asr take the same four roles and fill the same transducer members; only the
    // model type nemo_transducer sets them apart. Moonshine appears twice because it comes in two
    // layouts, one with a merged decoder and one with a preprocessor and separate cached and
    // uncached decoders.
    const Case cases[] = {
        {Family::sense_voice,
         {{R::model, "/m/model.int8.onnx"}, {R::tokens, "/m/tokens.txt"}},
         {{offsetof(Config, model_config.sense_voice.model), "/m/model.int8.onnx"},
          {offsetof(Config, model_config.sense_voice.language), "auto"}}},
        {Family::parakeet,
         {{R::encoder, "/m/e"}, {R::decoder, "/m/d"}, {R::joiner, "/m/j"}, {R::tokens, "/m/tokens.txt"}},
         {{offsetof(Config, model_config.transducer.encoder), "/m/e"},
          {offsetof(Config, model_config.transducer.decoder), "/m/d"},
          {offsetof(Config, model_config.transducer.joiner), "/m/j"},
          {offsetof(Config, model_config.model_type), "nemo_transducer"}}},
        {Family::x_asr,
         {{R::encoder, "/m/e"}, {R::decoder, "/m/d"}, {R::joiner, "/m/j"}, {R::tokens, "/m/tokens.txt"}},
         {{offsetof(Config, model_config.transducer.encoder), "/m/e"},
          {offsetof(Config, model_config.transducer.decoder), "/m/d"},
          {offsetof(Config, model_config.transducer.joiner), "/m/j"}}},
        {Family::moonshine,
         {{R::tokens, "/m/tokens.txt"}, {R::encoder, "/m/e"}, {R::merged_decoder, "/m/md"}},
         {{offsetof(Config, model_config.moonshine.encoder), "/m/e"},
          {offsetof(Config, model_config.moonshine.merged_decoder), "/m/md"}}},
        {Family::moonshine,
         {{R::tokens, "/m/tokens.txt"},
          {R::preprocessor, "/m/p"},
          {R::encoder, "/m/e"},
          {R::uncached_decoder, "/m/u"},
          {R::cached_decoder, "/m/c"}},
         {{offsetof(Config, model_config.moonshine.preprocessor), "/m/p"},
          {offsetof(Config, model_config.moonshine.encoder), "/m/e"},
          {offsetof(Config, model_config.moonshine.uncached_decoder), "/m/u"},
          {offsetof(Config, model_config.moonshine.cached_decoder), "/m/c"}}},
        {Family::wenet_ctc,
         {{R::model, "/m/model.onnx"}, {R::tokens, "/m/tokens.txt"}},
         {{offsetof(Config, model_config.wenet_ctc.model), "/m/model.onnx"}}},
        {Family::dolphin,
         {{R::model, "/m/model.onnx"}, {R::tokens, "/m/tokens.txt"}},
         {{offsetof(Config, model_config.dolphin.model), "/m/model.onnx"}}},
        {Family::fire_red_asr,
         {{R::tokens, "/m/tokens.txt"}, {R::encoder, "/m/e"}, {R::decoder, "/m/d"}},
         {{offsetof(Config, model_config.fire_red_asr.encoder), "/m/e"},
          {offsetof(Config, model_config.fire_red_asr.decoder), "/m/d"}}},
        {Family::fire_red_asr_ctc,
         {{R::tokens, "/m/tokens.txt"}, {R::model, "/m/model.int8.onnx"}},
         {{offsetof(Config, model_config.fire_red_asr_ctc.model), "/m/model.int8.onnx"}}},
        {Family::omnilingual,
         {{R::model, "/m/model.int8.onnx"}, {R::tokens, "/m/tokens.txt"}},
         {{offsetof(Config, model_config.omnilingual.model), "/m/model.int8.onnx"}}},
    };
    for (const Case& c : cases) {
        OfflineModel model{.family = c.family, .files = c.files};
        const OfflineConfig config = offline_model_config(model);
        // Adds the model's description to each failure message below, since the member name alone
        // does not say which row failed.
        SCOPED_TRACE(to_json(model).dump());
        for (const auto& [member, offset] : offline_text_members()) {
            // Starts empty, so a member that neither the common three nor the row mentions is
            // expected to be an empty string.
            std::string expected;
            if (offset == tokens) expected = "/m/tokens.txt";
            if (offset == provider) expected = "cpu";
            if (offset == decoding) expected = "greedy_search";
            // Runs after the common values, so a row could replace one of them.
            for (const auto& [set_offset, value] : c.texts) {
                if (set_offset == offset) expected = value;
            }
            EXPECT_STREQ(text_at(&config.record, offset), expected.c_str()) << member;
        }
        // The number members are not part of the text loop, so the switches are checked on their
        // own: use_itn is on for sense_voice and off for the others.
        EXPECT_EQ(config.record.model_config.sense_voice.use_itn, c.family == Family::sense_voice ? 1 : 0);
        EXPECT_EQ(config.record.model_config.canary.use_pnc, 0);
        EXPECT_EQ(config.record.model_config.num_threads, 4);
    }
}

TEST(OfflineRecord, CanaryAndQwen3CarryTheirOptions) {
    // The two languages go into the Canary part of the record, and punctuation is switched on
    // there, while it stays 0 for the families in the table above.
    const OfflineModel canary{
        .family = Family::canary,
        .files = {{ModelRole::encoder, "/c/e"}, {ModelRole::decoder, "/c/d"}, {ModelRole::tokens, "/c/t"}},
        .source_language = "de",
        .target_language = "en"};
    const OfflineConfig c = offline_model_config(canary);
    EXPECT_STREQ(c.record.model_config.canary.encoder, "/c/e");
    EXPECT_STREQ(c.record.model_config.canary.src_lang, "de");
    EXPECT_STREQ(c.record.model_config.canary.tgt_lang, "en");
    EXPECT_EQ(c.record.model_config.canary.use_pnc, 1);

    // The five generation values are, in order, the limit of new tokens, temperature, top_p, seed
    // and hotwords. They are given by position, so a changed order would assign them wrongly where
    // the types allow it. All five differ from each other, so a mix-up shows in the checks below.
    const OfflineModel qwen3{.family = Family::qwen3_asr,
                             .files = {{ModelRole::conv_frontend, "/q/c"},
                                       {ModelRole::encoder, "/q/e"},
                                       {ModelRole::decoder, "/q/d"},
                                       {ModelRole::tokenizer, "/q/tok"}},
                             .generation = {100, 0.25F, 0.5F, 7, "alpha beta"}};
    const OfflineConfig q = offline_model_config(qwen3);
    // Refers into q, which therefore has to outlive the checks that follow.
    const SherpaOnnxOfflineQwen3AsrModelConfig& a = q.record.model_config.qwen3_asr;
    EXPECT_STREQ(a.conv_frontend, "/q/c");
    EXPECT_STREQ(a.encoder, "/q/e");
    EXPECT_STREQ(a.decoder, "/q/d");
    EXPECT_STREQ(a.tokenizer, "/q/tok");
    EXPECT_EQ(a.max_total_len, 3200);
    EXPECT_EQ(a.max_new_tokens, 100);
    // Exact comparison is fine because the value is only passed on, not computed with.
    EXPECT_EQ(a.temperature, 0.25F);
    EXPECT_EQ(a.top_p, 0.5F);
    EXPECT_EQ(a.seed, 7);
    EXPECT_STREQ(a.hotwords, "alpha beta");
    EXPECT_STREQ(q.record.model_config.tokens, "") << "Qwen3 has no tokens file";

    // A language holding a NUL cannot reach the library: the job that asks ends.
    OfflineModel bad = canary;
    // The length 3 is needed, since a string built from the literal alone would end at the NUL and
    // hold just d. The library takes C strings and would likewise see only d, a different language
    // from the one asked for, so the configuration throws instead.
    bad.source_language = std::string("d\0e", 3);
    EXPECT_THROW((void)offline_model_config(bad), NulInText);
}

TEST(OfflineRecord, DescriptionTravelsToTheValidationChildUnchanged) {
    // The byte E9 followed by a slash is not valid UTF-8, yet file names on Linux may contain it.
    // The JSON library by default throws when it has to write such a string, so the description
    // needs a form that carries the bytes through.
    const std::string not_utf8 = "/models/caf\xe9/model.onnx";
    const OfflineModel model{.family = Family::qwen3_asr,
                             .files = {{ModelRole::conv_frontend, not_utf8}, {ModelRole::tokenizer, "/q/tok"}},
                             .generation = {12, 0.5F, 0.75F, 3, "h\u00e9"}};
    const std::string wire = to_json(model).dump();
    // Goes through text and a fresh parse instead of handing over the JSON object, so that
    // whatever writing and reading could change is covered.
    const Result<OfflineModel> back = offline_model_from_json(nlohmann::json::parse(wire));
    ASSERT_TRUE(back.ok()) << back.error().message();
    // Compares the native bytes of the path, where any replacement character would show.
    EXPECT_EQ(back->file(ModelRole::conv_frontend)->native(), not_utf8);
    // Covers the remaining members in one step, the second file and the generation values with the
    // non-ASCII hotword among them.
    EXPECT_EQ(to_json(*back), to_json(model));
    // A role the family has no place for is refused, not dropped.
    nlohmann::json wrong = to_json(model);
    // Joiner is a valid role for other families but not for Qwen3, so it is the pairing that is
    // refused and not an unknown word.
    wrong["files"][0]["role"] = "joiner";
    EXPECT_FALSE(offline_model_from_json(wrong).ok());
}

TEST(OnlineRecord, StreamingConfigIsCompleteWithNullBuffersOnly) {
    // The five texts are encoder, decoder, joiner, tokens and provider, in that order.
    const OnlineConfig config =
        streaming_config({"/s/encoder.onnx", "/s/decoder.onnx", "/s/joiner.onnx", "/s/tokens.txt", "cpu"});
    const SherpaOnnxOnlineRecognizerConfig& r = config.record;
    for (const abi::Field& f : abi::k_online_fields) {
        // Text members must not be null. Other kinds are passed over, because reading them as text
        // pointers would make no sense.
        if (f.kind != abi::Kind::text) continue;
        EXPECT_NE(text_at(&r, f.offset), nullptr) << f.member;
    }
    // Checked by name, just as the offline list adds this member by hand.
    EXPECT_NE(r.hr.dict_dir, nullptr);
    // The buffers are an alternative to giving a file path. Null with size 0 leaves them unused,
    // so the tokens come from the path checked below.
    EXPECT_EQ(r.model_config.tokens_buf, nullptr);
    EXPECT_EQ(r.model_config.tokens_buf_size, 0);
    EXPECT_EQ(r.hotwords_buf, nullptr);
    EXPECT_EQ(r.hotwords_buf_size, 0);
    EXPECT_STREQ(r.model_config.transducer.encoder, "/s/encoder.onnx");
    EXPECT_STREQ(r.model_config.tokens, "/s/tokens.txt");
    EXPECT_STREQ(r.model_config.provider, "cpu");
    EXPECT_STREQ(r.decoding_method, "greedy_search");
    // Two threads here, against four in the offline records.
    EXPECT_EQ(r.model_config.num_threads, 2);
    EXPECT_EQ(r.enable_endpoint, 1);
    // The F suffix matters in these three: 2.4 and 1.2 have no exact binary form, so a float
    // member would not equal the double of the same spelling.
    EXPECT_EQ(r.rule1_min_trailing_silence, 2.4F);
    EXPECT_EQ(r.rule2_min_trailing_silence, 1.2F);
    EXPECT_EQ(r.rule3_min_utterance_length, 20.0F);
}

TEST(SpeakerRecords, DiarizationAndExtractorConfigs) {
    // The inner list holds, in order, the number of speakers, the clustering threshold, the
    // threads and the minimum lengths for on and off. The one thread count goes to both models,
    // segmentation and embedding, and so does the provider cpu, which the caller does not pass.
    const DiarizationConfig d = diarization_config({"/d/seg.onnx", "/d/emb.onnx", {3, 0.4F, 5, 0.2F, 0.6F}});
    const SherpaOnnxOfflineSpeakerDiarizationConfig& r = d.record;
    EXPECT_STREQ(r.segmentation.pyannote.model, "/d/seg.onnx");
    EXPECT_STREQ(r.embedding.model, "/d/emb.onnx");
    EXPECT_STREQ(r.segmentation.provider, "cpu");
    EXPECT_STREQ(r.embedding.provider, "cpu");
    EXPECT_EQ(r.segmentation.num_threads, 5);
    EXPECT_EQ(r.embedding.num_threads, 5);
    EXPECT_EQ(r.clustering.num_clusters, 3);
    EXPECT_EQ(r.clustering.threshold, 0.4F);
    EXPECT_EQ(r.clustering.compute_confidence, 0);
    EXPECT_EQ(r.min_duration_on, 0.2F);
    EXPECT_EQ(r.min_duration_off, 0.6F);

    // The extractor takes its provider from the caller, but uses a fixed count of two threads.
    const ExtractorConfig e = extractor_config("/e/model.onnx", "cpu");
    EXPECT_STREQ(e.record.model, "/e/model.onnx");
    EXPECT_EQ(e.record.num_threads, 2);
    EXPECT_EQ(e.record.debug, 0);
    EXPECT_STREQ(e.record.provider, "cpu");
}

TEST(Qwen3Audio, LengthLimitAndEmptyAudio) {
    struct Case {
        std::size_t samples;
        std::string message;  // "" when accepted
    };
    // At 16'000 samples a second, 300 s are 4'800'000 samples, and that length is still accepted.
    // The next row has 800 more, which is 0.05 s too long and is shown with one decimal as 300.1s.
    // A single sample is enough to count as audio; none at all has a message of its own.
    const Case cases[] = {
        {16000 * 300, ""},
        {16000 * 300 + 800,
         "Audio is 300.1s long — Qwen3-ASR is limited to 300s per call. Use Whisper/Parakeet for long files, or "
         "split this audio into shorter chunks."},
        {1, ""},
        {0, "Audio is empty after decoding — cannot transcribe."},
    };
    for (const Case& c : cases) {
        const Result<void> checked = check_qwen3_audio(c.samples, 16000);
        // An empty message stands for acceptance, so one comparison covers both outcomes.
        EXPECT_EQ(checked.ok() ? "" : checked.error().message(), c.message) << c.samples;
    }
}

TEST(SpeakerEmbeddingSpans, LongestFirstUntilTenSeconds) {
    struct Case {
        const char* what;
        std::vector<TimeSpan> spans;
        std::vector<TimeSpan> picked;
    };
    std::vector<TimeSpan> twelve;
    // One-second spans at 0, 2, 4 and so on, with gaps between them. Ten of them make up exactly
    // the ten seconds.
    for (int i = 0; i < 12; ++i) twelve.push_back({i * 2.0, i * 2.0 + 1.0});
    const std::vector<TimeSpan> first_ten(twelve.begin(), twelve.begin() + 10);
    // A span is taken as long as the total so far is below ten seconds, and it is taken whole.
    // After 8 s the 3 s span still goes in, giving 11 s, but after 12 s nothing more does. Equal
    // lengths keep the order of the input, so the sort has to be stable: {5, 7} stays ahead of {1,
    // 3} although it is later in time.
    const Case cases[] = {
        {"8 s and 3 s: both, the longer first", {{20, 23}, {0, 8}}, {{0, 8}, {20, 23}}},
        {"12 s and 4 s: the 12 s only", {{0, 4}, {10, 22}}, {{10, 22}}},
        {"twelve of 1 s: the first ten", twelve, first_ten},
        {"equal lengths keep their order", {{5, 7}, {1, 3}, {0, 3}}, {{0, 3}, {5, 7}, {1, 3}}},
        {"one span over budget is still taken", {{0, 30}}, {{0, 30}}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(pick_embedding_spans(c.spans), c.picked) << c.what;
}

TEST(DiarizationResample, LinearBetweenNeighbours) {
    const std::vector<float> in = {0.0F, 1.0F, 2.0F, 3.0F};
    // With equal rates the samples come back unchanged.
    EXPECT_EQ(linear_resample(in, 16000, 16000), in);
    // Doubling the rate makes output i read input position i * 0.5, so 1.5 falls halfway between 1
    // and 2. The last position is 3.5, which has no right neighbour, and the last sample is
    // repeated.
    EXPECT_EQ(linear_resample(in, 8000, 16000), (std::vector<float>{0.0F, 0.5F, 1.0F, 1.5F, 2.0F, 2.5F, 3.0F, 3.0F}));
    // Halving the rate reads positions 0 and 2 and takes no average, so the samples between them
    // are dropped.
    EXPECT_EQ(linear_resample(in, 16000, 8000), (std::vector<float>{0.0F, 2.0F}));
    EXPECT_TRUE(linear_resample({}, 8000, 16000).empty());
}

TEST(ReplyNumbers, FloatsReadBackAsTheSame32BitValue) {
    // Widened to double as it is, 0.3F would print as 0.30000001192092896. The shortest decimal
    // that still reads back as the same float is sent instead.
    EXPECT_EQ(cmd::f32_json(0.3F).dump(), "0.3");
    EXPECT_EQ(cmd::f32_json(2.0F).dump(), "2.0");
    // The smallest normal float, which needs all its eight digits to read back unchanged.
    EXPECT_EQ(cmd::f32_json(1.1754944e-38F).dump(), "1.1754944e-38");
    // JSON has no NaN or infinity, so both are sent as null.
    EXPECT_TRUE(cmd::f32_json(std::numeric_limits<float>::quiet_NaN()).is_null());
    EXPECT_TRUE(cmd::f32_json(-std::numeric_limits<float>::infinity()).is_null());
    for (const float v : {0.1F, 1.0F / 3.0F, 12345.678F, -0.5F}) {
        // The reader gets a double, and narrowing it has to give exactly the float that was sent,
        // also for values such as 1/3 that have no short decimal form.
        EXPECT_EQ(static_cast<float>(cmd::f32_json(v).get<double>()), v);
    }
}

}  // namespace
}  // namespace orlavinth::engines
