// What the library reads from the records our code fills, family by family: the configuration each engine
// builds is created with the library's `debug` printout on (in a child process) and every printed member is
// compared with what that engine must pass. Model files are empty: the printout comes before any loading.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "engine_test_support.hpp"
#include "engines/model_folders.hpp"
#include "sherpa/abi_fields.hpp"
#include "sherpa/config_printout.hpp"
#include "sherpa/sherpa_fixtures.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::test {
namespace {

namespace fs = std::filesystem;
namespace abi = sherpa_abi;
using Expected = std::map<std::string, std::string>;

// Looks for the probe beside the running test binary, whatever the working directory is. This
// relies on Linux's /proc, and the build has to put both programs in one folder. If the link can't
// be read, read_symlink throws and the test fails there.
std::string probe_path() {
    return (fs::read_symlink("/proc/self/exe").parent_path() / "engine_config_probe").string();
}

// Members the library replaces when they hold 0 or "" (`x ? x : default`): it prints its default, not our zero.
const std::map<std::string, std::string, std::less<>> k_library_defaults = {
    {"model_config.whisper.task", "transcribe"},
    {"model_config.whisper.tail_paddings", "-1"},
    {"model_config.modeling_unit", "cjkchar"},
    {"model_config.funasr_nano.max_new_tokens", "512"},
    {"model_config.funasr_nano.temperature", "1e-06"},
    {"model_config.funasr_nano.top_p", "0.8"},
    {"model_config.funasr_nano.seed", "42"},
    {"model_config.qwen3_asr.max_total_len", "512"},
    {"model_config.qwen3_asr.max_new_tokens", "128"},
    {"model_config.qwen3_asr.temperature", "1e-06"},
    {"model_config.qwen3_asr.top_p", "0.8"},
    {"model_config.qwen3_asr.seed", "42"},
    {"lm_config.scale", "1"},
    {"max_active_paths", "4"},
    {"hotwords_score", "1.5"},
    {"ctc_fst_decoder_config.max_active", "3000"},
    {"segmentation.pyannote.window_shift_ratio", "0.1"},
    {"clustering.num_clusters", "-1"},
};

// What a record of zeros and empty texts prints; every record of ours sets more on top.
Expected printed_defaults(std::span<const abi::Field> fields) {
    // Fills one entry per listed field, so check_printout finds an expected value even for members
    // a case never mentions. An engine that sets a member it should leave alone therefore shows up
    // as a mismatch.
    Expected expected;
    for (const abi::Field& f : fields) {
        // The zero value is spelt the way the library prints it: nothing for a text, "False" for a
        // flag and "0" for the remaining kinds, fractions included.
        const char* value = f.kind == abi::Kind::text ? "" : f.kind == abi::Kind::flag ? "False" : "0";
        const auto library = k_library_defaults.find(f.printed);
        // The library's own default wins over the plain zero. For example, max_active_paths is a
        // number we leave at 0, but "4" is expected, while feat_config.feature_dim isn't in the
        // table and starts as "0".
        expected[std::string(f.printed)] = library != k_library_defaults.end() ? library->second : value;
    }
    return expected;
}

// Builds the expected record in three layers, each overwriting the one before: the printed
// defaults, the values the offline engines share, then the caller's members. The order matters
// because a later layer must be able to replace an earlier one, as when Qwen3-ASR's top_p goes
// from "0.8" to "1".
Expected offline_expected(Expected members) {
    Expected expected = printed_defaults(abi::k_offline_fields);
    expected["feat_config.sampling_rate"] = "16000";
    expected["feat_config.feature_dim"] = "80";
    expected["model_config.num_threads"] = "4";
    expected["model_config.debug"] = "True";  // switched on by the probe
    expected["model_config.provider"] = "cpu";
    expected["decoding_method"] = "greedy_search";
    // Map keys are const, so they are copied while the values are moved out of the by-value
    // parameter. A misspelt key adds an entry that check_printout never looks up, and the real
    // field keeps its default, so the slip appears as a mismatch on that field.
    for (auto& [key, value] : members) expected[key] = std::move(value);
    return expected;
}

// One run of the probe and what it should print. The fields and the expected values belong
// together: a field with no entry in `expected` stops the check.
struct Case {
    // Names the case in failure messages and has no effect on the run.
    std::string what;
    // The mode word comes first, then its arguments in the order of the probe's usage text. The
    // program's path is put in front later.
    std::vector<std::string> args;  // the probe's
    std::string record;             // the name the library prints it under
    // A view, not a copy, so the table it points to has to outlive the case. The tests pass the
    // namespace-level tables of sherpa_abi.
    std::span<const abi::Field> fields;
    Expected expected;
};

// Runs the probe for one case and compares the printed members with the expected ones. A failed
// ASSERT returns from this function and not from the test, so the caller's loop still goes on to
// the next case. The child's exit status isn't asserted, because the library may end the process
// once it tries to load an empty model, and by then the printout is already out.
void check_printout(const TempDir& dir, const Case& c) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> argv{probe_path()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ChildResult r = run_child(argv, private_child_options(dir));
    // When a model can't be resolved, the probe prints "error: ..." on stdout and still exits with
    // 0, so the text has to be checked. Searching from position 0 with rfind matches a prefix and
    // nothing further in. Doing this first shows the resolver's message instead of a complaint
    // about a missing printout.
    ASSERT_EQ(r.out.rfind("error:", 0), std::string::npos) << r.out;
    // The printout is taken from stderr. The probe's own "created" or "null" goes to stdout and
    // isn't compared, since empty model files say nothing about whether creation works.
    const std::optional<ConfigPrintout> printed = parse_config_printout(r.err, c.record);
    ASSERT_TRUE(printed.has_value()) << "no " << c.record << " printout (" << r.describe() << "):\n" << r.err;
    // The field table drives the comparison, not the printout, so a member that has vanished from
    // the printout is noticed. A missing member ends the case, while a wrong value is recorded and
    // the loop goes on, so one run lists all the differing values.
    for (const abi::Field& f : c.fields) {
        const auto found = printed->find(f.printed);
        ASSERT_NE(found, printed->end()) << f.printed << " is not printed";
        const auto expected = c.expected.find(std::string(f.printed));
        ASSERT_NE(expected, c.expected.end()) << f.printed;
        // Values are compared as text, so an expected number must be spelt as the library prints
        // it: "1e-06" and not "0.000001", "20" and not "20.0".
        EXPECT_EQ(found->second, expected->second) << f.printed;
    }
}

// All the model folders are made under one root before the first case runs, so each resolver has
// to pick its own folder from among the others. The expected paths are built from the same folder
// constants the engines use.
TEST(EngineConfig, EveryFileFamilyFillsItsRecordAsTheLibraryReadsIt) {
    TempDir dir;
    const fs::path m = dir / "models";
    // Creates the named files in one model folder and returns that folder's path, which the cases
    // then extend with "/" and a file name to get the expected text.
    const auto in = [&](std::string_view folder, std::initializer_list<std::string_view> names) {
        touch(m / folder, names);
        return (m / folder).string();
    };
    const std::string sv = in(engines::sense_voice_small_folder, {"model.int8.onnx", "tokens.txt"});
    const std::string pk =
        in(engines::parakeet_v2_folder, {"encoder.int8.onnx", "decoder.int8.onnx", "joiner.int8.onnx", "tokens.txt"});
    const std::string ca = in(engines::canary_folder, {"encoder.int8.onnx", "decoder.int8.onnx", "tokens.txt"});
    // Mixes the two kinds of file on purpose. The encoder exists both plain and as int8, and the
    // case expects the int8 one. The decoder exists only plain and the joiner only as int8, and
    // each is expected as it is.
    const std::string xa =
        in(engines::x_asr_folder, {"encoder-epoch-20.onnx", "encoder-epoch-20.int8.onnx", "decoder-epoch-20.onnx",
                                   "joiner-epoch-20.int8.onnx", "tokens.txt"});
    // The two Moonshine layouts fill different members: this one has an encoder and a merged
    // decoder, the next one a preprocessor, an encoder and two decoders. The members of the other
    // layout are expected to stay empty.
    const std::string m2 =
        in(engines::moonshine_base_2026_folder, {"tokens.txt", "encoder_model.ort", "decoder_model_merged.ort"});
    const std::string m4 = in(engines::moonshine_tiny_folder, {"tokens.txt", "preprocess.onnx", "encode.int8.onnx",
                                                               "uncached_decode.int8.onnx", "cached_decode.int8.onnx"});
    const std::string we = in(engines::wenet_folder, {"model.onnx", "tokens.txt"});
    // Uses the second of the accepted folder names while the first is absent, so the resolver must
    // look past the first. With both model files present, the int8 one is expected.
    const std::string dp = in(engines::dolphin_folders[1], {"model.int8.onnx", "model.onnx", "tokens.txt"});
    const std::string fr =
        in(engines::fire_red_enc_dec_folder, {"tokens.txt", "encoder.int8.onnx", "decoder.int8.onnx"});
    const std::string fc = in(engines::fire_red_ctc_folder, {"tokens.txt", "model.int8.onnx"});
    const std::string om = in(engines::omnilingual_300m_v2_folder, {"model.int8.onnx", "tokens.txt"});
    // Again the second accepted folder name. The tokenizer is a folder, and its expected path has
    // no trailing slash.
    const std::string qw =
        in(engines::qwen3_folders[1], {"conv_frontend.onnx", "encoder.int8.onnx", "decoder.int8.onnx", "tokenizer/"});
    // The file needs some text in it: the live case expects hotwords to print as empty, and an
    // empty file would give the same result whether it was read or not.
    std::ofstream(fs::path(qw) / "hotwords.txt") << "not for live";
    const std::string ms = m.string();

    // Arguments are positional, so Canary passes "" to hold the variant's place before its
    // languages. Its source "de" with target "auto" is expected to give "de" for both. Members not
    // listed are still checked against their defaults: X-ASR fills the same transducer members as
    // Parakeet, but its model_type must print as empty where Parakeet's is "nemo_transducer".
    const std::vector<Case> cases = {
        {"SenseVoice",
         {"file", "sense_voice", ms},
         "OfflineRecognizerConfig",
         abi::k_offline_fields,
         offline_expected({{"model_config.sense_voice.model", sv + "/model.int8.onnx"},
                           {"model_config.sense_voice.language", "auto"},
                           {"model_config.sense_voice.use_itn", "True"},
                           {"model_config.tokens", sv + "/tokens.txt"}})},
        {"Parakeet",
         {"file", "parakeet", ms, "tdt-v2"},
         "OfflineRecognizerConfig",
         abi::k_offline_fields,
         offline_expected({{"model_config.transducer.encoder_filename", pk + "/encoder.int8.onnx"},
                           {"model_config.transducer.decoder_filename", pk + "/decoder.int8.onnx"},
                           {"model_config.transducer.joiner_filename", pk + "/joiner.int8.onnx"},
                           {"model_config.model_type", "nemo_transducer"},
                           {"model_config.tokens", pk + "/tokens.txt"}})},
        {"Canary",
         {"file", "canary", ms, "", "de", "auto"},
         "OfflineRecognizerConfig",
         abi::k_offline_fields,
         offline_expected({{"model_config.canary.encoder", ca + "/encoder.int8.onnx"},
                           {"model_config.canary.decoder", ca + "/decoder.int8.onnx"},
                           {"model_config.canary.src_lang", "de"},
                           {"model_config.canary.tgt_lang", "de"},
                           {"model_config.canary.use_pnc", "True"},
                           {"model_config.tokens", ca + "/tokens.txt"}})},
        {"X-ASR",
         {"file", "x_asr", ms},
         "OfflineRecognizerConfig",
         abi::k_offline_fields,
         offline_expected({{"model_config.transducer.encoder_filename", xa + "/encoder-epoch-20.int8.onnx"},
                           {"model_config.transducer.decoder_filename", xa + "/decoder-epoch-20.onnx"},
                           {"model_config.transducer.joiner_filename", xa + "/joiner-epoch-20.int8.onnx"},
                           {"model_config.tokens", xa + "/tokens.txt"}})},
        {"Moonshine, two files",
         {"file", "moonshine", ms, "base-en-2026-02-27"},
         "OfflineRecognizerConfig",
         abi::k_offline_fields,
         offline_expected({{"model_config.moonshine.encoder", m2 + "/encoder_model.ort"},
                           {"model_config.moonshine.merged_decoder", m2 + "/decoder_model_merged.ort"},
                           {"model_config.tokens", m2 + "/tokens.txt"}})},
        {"Moonshine, four files",
         {"file", "moonshine", ms, "tiny"},
         "OfflineRecognizerConfig",
         abi::k_offline_fields,
         offline_expected({{"model_config.moonshine.preprocessor", m4 + "/preprocess.onnx"},
                           {"model_config.moonshine.encoder", m4 + "/encode.int8.onnx"},
                           {"model_config.moonshine.uncached_decoder", m4 + "/uncached_decode.int8.onnx"},
                           {"model_config.moonshine.cached_decoder", m4 + "/cached_decode.int8.onnx"},
                           {"model_config.tokens", m4 + "/tokens.txt"}})},
        {"WeNet",
         {"file", "wenet_ctc", ms},
         "OfflineRecognizerConfig",
         abi::k_offline_fields,
         offline_expected(
             {{"model_config.wenet_ctc.model", we + "/model.onnx"}, {"model_config.tokens", we + "/tokens.txt"}})},
        {"Dolphin",
         {"file", "dolphin", ms},
         "OfflineRecognizerConfig",
         abi::k_offline_fields,
         offline_expected(
             {{"model_config.dolphin.model", dp + "/model.int8.onnx"}, {"model_config.tokens", dp + "/tokens.txt"}})},
        {"FireRedASR",
         {"file", "fire_red_asr", ms},
         "OfflineRecognizerConfig",
         abi::k_offline_fields,
         offline_expected({{"model_config.fire_red_asr.encoder", fr + "/encoder.int8.onnx"},
                           {"model_config.fire_red_asr.decoder", fr + "/decoder.int8.onnx"},
                           {"model_config.tokens", fr + "/tokens.txt"}})},
        {"FireRedASR CTC",
         {"file", "fire_red_asr", ms, "ctc"},
         "OfflineRecognizerConfig",
         abi::k_offline_fields,
         offline_expected({{"model_config.fire_red_asr_ctc.model", fc + "/model.int8.onnx"},
                           {"model_config.tokens", fc + "/tokens.txt"}})},
        {"Omnilingual",
         {"file", "omnilingual", ms, "300m"},
         "OfflineRecognizerConfig",
         abi::k_offline_fields,
         offline_expected({{"model_config.omnilingual.model", om + "/model.int8.onnx"},
                           {"model_config.tokens", om + "/tokens.txt"}})},
        // The live builder's Canary: English to English whatever the variant.
        {"live Canary",
         {"live", "canary", ms, "de"},
         "OfflineRecognizerConfig",
         abi::k_offline_fields,
         offline_expected({{"model_config.canary.encoder", ca + "/encoder.int8.onnx"},
                           {"model_config.canary.decoder", ca + "/decoder.int8.onnx"},
                           {"model_config.canary.src_lang", "en"},
                           {"model_config.canary.tgt_lang", "en"},
                           {"model_config.canary.use_pnc", "True"},
                           {"model_config.tokens", ca + "/tokens.txt"}})},
        // The live builder's Qwen3-ASR: the fixed settings, and no hotwords file is read.
        {"live Qwen3-ASR",
         {"live", "qwen3", ms},
         "OfflineRecognizerConfig",
         abi::k_offline_fields,
         offline_expected({{"model_config.qwen3_asr.conv_frontend", qw + "/conv_frontend.onnx"},
                           {"model_config.qwen3_asr.encoder", qw + "/encoder.int8.onnx"},
                           {"model_config.qwen3_asr.decoder", qw + "/decoder.int8.onnx"},
                           {"model_config.qwen3_asr.tokenizer", qw + "/tokenizer"},
                           {"model_config.qwen3_asr.max_total_len", "3200"},
                           {"model_config.qwen3_asr.max_new_tokens", "256"},
                           {"model_config.qwen3_asr.top_p", "1"}})},
    };
    // Each case gets a fresh child process, so a library that ends its process takes down one case
    // and not the test.
    for (const Case& c : cases) check_printout(dir, c);
}

// Covers the probe's remaining modes, whose models are given by path instead of being looked up
// under a models folder.
TEST(EngineConfig, Qwen3StreamingAndSpeakerRecordsAsTheLibraryReadsThem) {
    TempDir dir;
    const fs::path q = dir / "qwen3";
    touch(q, {"conv_frontend.onnx", "encoder.int8.onnx", "decoder.int8.onnx", "tokenizer/"});
    // The probe passes no hotwords of its own in this mode, so the "alpha beta" expected below can
    // only come from this file.
    std::ofstream(q / "hotwords.txt") << "alpha beta";
    const fs::path s = dir / "streaming";
    touch(s, {"encoder-chunk-16.int8.onnx", "decoder-chunk-16.onnx", "joiner-chunk-16.int8.onnx", "tokens.txt"});
    // The embedding model serves both the diarization and the extractor case.
    touch(dir.path(), {"seg.onnx", "emb.onnx"});

    // Built by hand because offline_expected uses the offline record's names and values. Here the
    // transducer members have no "_filename" ending, the provider sits under provider_config, and
    // 2 threads are expected instead of 4.
    Expected online = printed_defaults(abi::k_online_fields);
    // The temporary map is the loop's range itself, so it lives until the loop ends and the
    // references into it stay valid.
    for (const auto& [key, value] : std::map<std::string, std::string>{
             {"feat_config.sampling_rate", "16000"},
             {"feat_config.feature_dim", "80"},
             {"model_config.transducer.encoder", (s / "encoder-chunk-16.int8.onnx").string()},
             {"model_config.transducer.decoder", (s / "decoder-chunk-16.onnx").string()},
             {"model_config.transducer.joiner", (s / "joiner-chunk-16.int8.onnx").string()},
             {"model_config.tokens", (s / "tokens.txt").string()},
             {"model_config.num_threads", "2"},
             {"model_config.provider_config.provider", "cpu"},
             {"model_config.debug", "True"},
             {"decoding_method", "greedy_search"},
             {"enable_endpoint", "True"},
             {"endpoint_config.rule1.min_trailing_silence", "2.4"},
             {"endpoint_config.rule2.min_trailing_silence", "1.2"},
             {"endpoint_config.rule3.min_utterance_length", "20"},
         }) {
        // Assignment is needed because the defaults already hold these keys; insert would leave
        // the old value in place.
        online[key] = value;
    }
    // Debug is expected twice because the probe switches it on in both the segmentation and the
    // embedding part. The number of clusters isn't set here, so it stays at the library's "-1" and
    // the threshold of 0.5 is what we pass for clustering.
    Expected diarization = printed_defaults(abi::k_diarization_fields);
    for (const auto& [key, value] : std::map<std::string, std::string>{
             {"segmentation.pyannote.model", (dir / "seg.onnx").string()},
             {"segmentation.num_threads", "2"},
             {"segmentation.debug", "True"},
             {"segmentation.provider", "cpu"},
             {"embedding.model", (dir / "emb.onnx").string()},
             {"embedding.num_threads", "2"},
             {"embedding.debug", "True"},
             {"embedding.provider", "cpu"},
             {"clustering.threshold", "0.5"},
             {"min_duration_on", "0.3"},
             {"min_duration_off", "0.5"},
         }) {
        diarization[key] = value;
    }
    // This record is flat, so its keys have no prefix.
    Expected extractor = printed_defaults(abi::k_extractor_fields);
    extractor["model"] = (dir / "emb.onnx").string();
    extractor["num_threads"] = "2";
    extractor["debug"] = "True";
    extractor["provider"] = "cpu";

    // Qwen3-ASR shows both sides of the defaults table: max_total_len must print 3200 instead of
    // 512, while temperature and seed are left out and must print the library's "1e-06" and "42".
    const std::vector<Case> cases = {
        {"Qwen3-ASR",
         {"qwen3", q.string()},
         "OfflineRecognizerConfig",
         abi::k_offline_fields,
         offline_expected({{"model_config.qwen3_asr.conv_frontend", (q / "conv_frontend.onnx").string()},
                           {"model_config.qwen3_asr.encoder", (q / "encoder.int8.onnx").string()},
                           {"model_config.qwen3_asr.decoder", (q / "decoder.int8.onnx").string()},
                           {"model_config.qwen3_asr.tokenizer", (q / "tokenizer").string()},
                           {"model_config.qwen3_asr.max_total_len", "3200"},
                           {"model_config.qwen3_asr.max_new_tokens", "256"},
                           {"model_config.qwen3_asr.top_p", "1"},
                           {"model_config.qwen3_asr.hotwords", "alpha beta"}})},
        {"streaming", {"streaming", s.string()}, "OnlineRecognizerConfig", abi::k_online_fields, online},
        {"diarization",
         {"diarization", (dir / "seg.onnx").string(), (dir / "emb.onnx").string()},
         "OfflineSpeakerDiarizationConfig",
         abi::k_diarization_fields,
         diarization},
        {"extractor",
         {"extractor", (dir / "emb.onnx").string()},
         "SpeakerEmbeddingExtractorConfig",
         abi::k_extractor_fields,
         extractor},
    };
    for (const Case& c : cases) check_printout(dir, c);
}

}  // namespace
}  // namespace orlavinth::test
