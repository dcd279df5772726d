// Which model folder and files the file commands and the live builders pick, and what they say when something
// is missing: file-system rules only, no model is loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engines/file_models.hpp"
#include "engines/live_recognizers.hpp"
#include "engines/model_files.hpp"
#include "engines/model_folders.hpp"
#include "support/temp_dir.hpp"
#include "support/touch_files.hpp"

namespace orlavinth::engines {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::touch;

// Lays out empty model folders in a temporary directory, asks the resolvers for a model and
// compares the folder, the file list or the error text they return. The file commands go through
// resolve_file_model, which refuses a variant it does not know for several families, while the
// live builders go through resolve_live_offline_model, which falls back to a default instead. The
// two helpers here reduce a resolved model to plain names, so that tables of cases can be compared
// without the temporary path. File lists are compared in order, not as sets.
std::vector<std::string> file_names(const OfflineModel& model) {
    std::vector<std::string> names;
    for (const ModelFile& f : model.files) names.push_back(f.path.filename().string());
    return names;
}

// Gives only the last part of the folder path, so a model found deeper in the tree compares equal
// to its bare folder name. The empty check must come first, because front() on an empty vector is
// undefined.
std::string folder_of(const OfflineModel& model) {
    return model.files.empty() ? "" : model.files.front().path.parent_path().filename().string();
}

TEST(FindOnnxModelFile, PrefersInt8WhateverTheListingOrder) {
    TempDir dir;
    touch(dir.path(), {"encoder-epoch-99.onnx", "encoder-epoch-99.int8.onnx", "decoder.onnx", "Encoder.int8.onnx",
                       "encoder.onnx.txt", "joiner/"});
    // The directory also holds a plain encoder-epoch-99.onnx, which must lose to the int8 file,
    // and two near misses: a capitalised name and one that ends in .txt. The decoder has no int8
    // file, so its plain one is taken.
    EXPECT_EQ(find_onnx_model_file(dir.path(), "encoder").value(), dir / "encoder-epoch-99.int8.onnx");
    EXPECT_EQ(find_onnx_model_file(dir.path(), "decoder").value(), dir / "decoder.onnx");

    // Here the capitalised file is the only candidate, so a match that ignored case would return
    // it instead of an error.
    TempDir upper;
    touch(upper.path(), {"Encoder.onnx"});
    const Result<fs::path> none = find_onnx_model_file(upper.path(), "encoder");
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().message(), "No 'encoder*.onnx' model file found in " + upper.path().string());
    // A directory that does not exist gives the same message as one without a match, so callers
    // see one kind of failure for both.
    EXPECT_EQ(find_onnx_model_file(upper / "missing", "joiner").error().message(),
              "No 'joiner*.onnx' model file found in " + (upper / "missing").string());
}

TEST(FileModels, VariantsPickTheirFolders) {
    TempDir models;
    const fs::path m = models.path();
    // Everything a family could want, in every folder it could look in.
    for (const std::string_view name :
         {sense_voice_small_folder, sense_voice_funasr_nano_folder, parakeet_v2_folder, parakeet_v3_folder,
          moonshine_tiny_folder, moonshine_base_folder, moonshine_tiny_2026_folder, moonshine_base_2026_folder,
          moonshine_base_zh_2026_folder, fire_red_enc_dec_folder, fire_red_ctc_folder}) {
        // Each folder gets the files of both Moonshine layouts and of the other families, so the
        // expected lists cannot come out right just because the other files are absent. Only the
        // folder and variant can explain which files are chosen.
        touch(m / name, {"model.int8.onnx", "tokens.txt", "encoder.int8.onnx", "decoder.int8.onnx", "joiner.int8.onnx",
                         "encoder_model.ort", "decoder_model_merged.ort", "preprocess.onnx", "encode.int8.onnx",
                         "uncached_decode.int8.onnx", "cached_decode.int8.onnx"});
    }
    // The "downloads" level does not show in the expected folder, since folder_of drops it. With
    // the 300M and the 1B model both on disk, a result of 1B is a preference and not the only
    // choice left.
    touch(m / "downloads" / omnilingual_300m_folder, {"model.int8.onnx", "tokens.txt"});
    touch(m / omnilingual_1b_folder, {"model.int8.onnx", "tokens.txt"});

    struct Case {
        Family family;
        std::optional<std::string> variant;
        std::string_view folder;
        // The resolved family can differ from the one asked for: fire_red_asr with variant "ctc"
        // comes back as fire_red_asr_ctc, because the files then belong to another kind of
        // recogniser.
        Family recogniser;
        // Order counts here: a transducer lists tokens.txt last, while the Moonshine and
        // FireRedASR lists put it first. A change in the order in which a resolver adds files
        // fails the test.
        std::vector<std::string> files;
    };
    const std::vector<std::string> transducer = {"encoder.int8.onnx", "decoder.int8.onnx", "joiner.int8.onnx",
                                                 "tokens.txt"};
    const std::vector<std::string> four_files = {"tokens.txt", "preprocess.onnx", "encode.int8.onnx",
                                                 "uncached_decode.int8.onnx", "cached_decode.int8.onnx"};
    const std::vector<std::string> two_files = {"tokens.txt", "encoder_model.ort", "decoder_model_merged.ort"};
    const Case cases[] = {
        {Family::sense_voice,
         std::nullopt,
         sense_voice_small_folder,
         Family::sense_voice,
         {"model.int8.onnx", "tokens.txt"}},
        {Family::sense_voice,
         "funasr-nano-int8",
         sense_voice_funasr_nano_folder,
         Family::sense_voice,
         {"model.int8.onnx", "tokens.txt"}},
        {Family::parakeet, "tdt-v2", parakeet_v2_folder, Family::parakeet, transducer},
        {Family::parakeet, "tdt-v3", parakeet_v3_folder, Family::parakeet, transducer},
        {Family::moonshine, "tiny", moonshine_tiny_folder, Family::moonshine, four_files},
        {Family::moonshine, "tiny-en", moonshine_tiny_folder, Family::moonshine, four_files},
        {Family::moonshine, "base", moonshine_base_folder, Family::moonshine, four_files},
        {Family::moonshine, "base-en", moonshine_base_folder, Family::moonshine, four_files},
        {Family::moonshine, "tiny-en-2026-02-27", moonshine_tiny_2026_folder, Family::moonshine, two_files},
        {Family::moonshine, "base-en-2026-02-27", moonshine_base_2026_folder, Family::moonshine, two_files},
        {Family::moonshine, "base-zh-2026-02-27", moonshine_base_zh_2026_folder, Family::moonshine, two_files},
        {Family::fire_red_asr,
         std::nullopt,
         fire_red_enc_dec_folder,
         Family::fire_red_asr,
         {"tokens.txt", "encoder.int8.onnx", "decoder.int8.onnx"}},
        {Family::fire_red_asr, "ctc", fire_red_ctc_folder, Family::fire_red_asr_ctc, {"tokens.txt", "model.int8.onnx"}},
        // 1B first unless exactly "300m"; the 300M model lies one level down.
        {Family::omnilingual,
         std::nullopt,
         omnilingual_1b_folder,
         Family::omnilingual,
         {"model.int8.onnx", "tokens.txt"}},
        {Family::omnilingual, "300M", omnilingual_1b_folder, Family::omnilingual, {"model.int8.onnx", "tokens.txt"}},
        {Family::omnilingual, "300m", omnilingual_300m_folder, Family::omnilingual, {"model.int8.onnx", "tokens.txt"}},
    };
    for (const Case& c : cases) {
        // Rows share the same assertions, so the trace is what tells which folder and variant a
        // failure belongs to.
        SCOPED_TRACE(std::string(c.folder) + " " + c.variant.value_or("(none)"));
        const Result<OfflineModel> model = resolve_file_model(c.family, m, {c.variant, {}, {}});
        // Guards the dereferences below. A fatal assertion leaves the whole test, so the rows
        // after a failed one are not run.
        ASSERT_TRUE(model.ok()) << model.error().message();
        EXPECT_EQ(folder_of(*model), c.folder);
        EXPECT_EQ(model->family, c.recogniser);
        EXPECT_EQ(file_names(*model), c.files);
    }
}

TEST(FileModels, UnknownVariantsAreRefusedWithTheFamilysMessage) {
    // The directory stays empty, so these messages also show that the variant is checked before
    // any folder or file is looked for; otherwise the error would be about something missing.
    TempDir models;
    struct Case {
        Family family;
        std::string variant;
        std::string message;
    };
    const Case cases[] = {
        {Family::sense_voice, "FUNASR-NANO-INT8",
         "Unknown SenseVoice variant: 'FUNASR-NANO-INT8'. Expected: small, funasr-nano-int8"},
        {Family::parakeet, "v3", "Unknown parakeet variant: v3"},
        {Family::moonshine, "large",
         "Unknown moonshine variant: 'large'. Expected: tiny-en, base-en, tiny-en-2026-02-27, base-en-2026-02-27, "
         "base-zh-2026-02-27"},
        {Family::fire_red_asr, "CTC", "Unknown FireRedASR variant: 'CTC'. Expected: enc-dec, ctc"},
    };
    for (const Case& c : cases) {
        // The spelling must match exactly: "CTC" is refused although "ctc" is listed as expected,
        // and the message repeats the variant as it was given.
        const Result<OfflineModel> model = resolve_file_model(c.family, models.path(), {c.variant, {}, {}});
        ASSERT_FALSE(model.ok()) << c.variant;
        EXPECT_EQ(model.error().message(), c.message);
    }
    // X-ASR and Omnilingual take any variant: what is missing then is the folder.
    for (const Family family : {Family::x_asr, Family::omnilingual}) {
        const Result<OfflineModel> model = resolve_file_model(family, models.path(), {"anything", {}, {}});
        ASSERT_FALSE(model.ok());
        // Only the absence of "Unknown" is required, so the wording of the missing-folder message
        // can change without touching this test.
        EXPECT_EQ(model.error().message().find("Unknown"), std::string::npos) << model.error().message();
    }
}

TEST(FileModels, WenetAndDolphinFallBackToThePlainModelFile) {
    struct Case {
        Family family;
        std::string folder;
        std::vector<std::string_view> present;
        std::string expected;
    };
    // The WeNet rows differ only in whether the int8 file exists: alone, model.onnx is used; next
    // to model.int8.onnx, it is passed over. The Dolphin rows add that different entries of
    // dolphin_folders are accepted, also one level down.
    const Case cases[] = {
        {Family::wenet_ctc, std::string(wenet_folder), {"model.onnx"}, "model.onnx"},
        {Family::wenet_ctc, std::string(wenet_folder), {"model.onnx", "model.int8.onnx"}, "model.int8.onnx"},
        {Family::dolphin, "sub/" + std::string(dolphin_folders[3]), {"model.onnx"}, "model.onnx"},
        {Family::dolphin, std::string(dolphin_folders[1]), {"model.onnx", "model.int8.onnx"}, "model.int8.onnx"},
    };
    for (const Case& c : cases) {
        // A new directory for each row keeps earlier folders out of the search. With a shared one,
        // the last row would find two Dolphin folders and its result would depend on which is
        // preferred.
        TempDir models;
        for (const std::string_view name : c.present) touch(models / c.folder, {name});
        touch(models / c.folder, {"tokens.txt"});
        const Result<OfflineModel> model = resolve_file_model(c.family, models.path(), {});
        ASSERT_TRUE(model.ok()) << model.error().message();
        // The full path is compared here, so the "sub" level counts, unlike in the checks that use
        // folder_of.
        EXPECT_EQ(model->file(ModelRole::model), models / c.folder / c.expected) << c.folder;
    }
}

TEST(FileModels, CanaryLanguages) {
    struct Case {
        std::optional<std::string> src;
        std::optional<std::string> tgt;
        std::string source;
        std::string target;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "en", "en"},
        {"de", std::nullopt, "de", "en"},
        {"de", "auto", "de", "de"},
        {"de", "", "de", "de"},
        {"auto", "fr", "en", "fr"},
        {"", "auto", "en", "en"},
    };
    for (const Case& c : cases) {
        // A missing, empty or "auto" source becomes "en". A missing target also becomes "en", but
        // an empty or "auto" target takes the source language after that step: "de" with no target
        // gives de to en, "de" with "auto" gives de to de, and an empty source with "auto" gives
        // en to en.
        const CanaryLanguages languages = canary_languages(c.src, c.tgt);
        EXPECT_EQ(languages.source, c.source) << c.src.value_or("(none)") << " " << c.tgt.value_or("(none)");
        EXPECT_EQ(languages.target, c.target) << c.src.value_or("(none)") << " " << c.tgt.value_or("(none)");
    }
}

TEST(LiveModels, VariantsFallBackToEachEnginesDefault) {
    TempDir models;
    const fs::path m = models.path();
    // Just one Dolphin folder, entry 2, and one Qwen3 folder, entry 1, are created, so those rows
    // pass only if the search goes on past the entries before them.
    for (const std::string_view name :
         {sense_voice_small_folder, sense_voice_funasr_nano_folder, parakeet_v2_folder, parakeet_v3_folder,
          canary_folder, moonshine_tiny_folder, moonshine_base_folder, moonshine_tiny_2026_folder,
          moonshine_base_2026_folder, moonshine_base_zh_2026_folder, fire_red_enc_dec_folder, fire_red_ctc_folder,
          omnilingual_300m_v2_folder, omnilingual_1b_folder, wenet_folder, dolphin_folders[2], qwen3_folders[1],
          x_asr_folder}) {
        // Both encoder.int8.onnx and encoder.onnx are present, which gives the X-ASR encoder check
        // further down a real choice to test.
        touch(m / name, {"model.int8.onnx", "model.onnx", "tokens.txt", "encoder.int8.onnx", "encoder.onnx",
                         "decoder.int8.onnx", "joiner.int8.onnx", "encoder_model.ort", "decoder_model_merged.ort",
                         "preprocess.onnx", "encode.int8.onnx", "uncached_decode.int8.onnx", "cached_decode.int8.onnx",
                         "conv_frontend.onnx", "tokenizer/"});
    }
    struct Case {
        std::string engine;
        std::optional<std::string> variant;
        std::string_view folder;
        std::string_view label;
    };
    // Unlike the file commands, an unknown variant is no error here: "v2" and "TDT-V2" both lead
    // to the Parakeet v3 folder, and only the exact "tdt-v2" selects v2. Moonshine likewise goes
    // to its 2026 tiny folder for "large".
    const Case cases[] = {
        {"sensevoice", std::nullopt, sense_voice_small_folder, "SenseVoice"},
        {"sensevoice", "small", sense_voice_small_folder, "SenseVoice"},
        {"sensevoice", "nano", sense_voice_small_folder, "SenseVoice"},
        {"sensevoice", "funasr-nano-int8", sense_voice_funasr_nano_folder, "SenseVoice"},
        {"parakeet", std::nullopt, parakeet_v3_folder, "Parakeet"},
        {"parakeet", "tdt-v3", parakeet_v3_folder, "Parakeet"},
        {"parakeet", "v2", parakeet_v3_folder, "Parakeet"},
        {"parakeet", "TDT-V2", parakeet_v3_folder, "Parakeet"},
        {"parakeet", "tdt-v2", parakeet_v2_folder, "Parakeet"},
        {"canary", "whatever", canary_folder, "Canary"},
        {"moonshine", std::nullopt, moonshine_tiny_2026_folder, "Moonshine"},
        {"moonshine", "large", moonshine_tiny_2026_folder, "Moonshine"},
        {"moonshine", "tiny-en", moonshine_tiny_folder, "Moonshine"},
        {"moonshine", "base", moonshine_base_folder, "Moonshine"},
        {"moonshine", "base-zh-2026-02-27", moonshine_base_zh_2026_folder, "Moonshine"},
        {"firered", "CTC", fire_red_enc_dec_folder, "FireRedASR"},
        {"firered", "ctc", fire_red_ctc_folder, "FireRedASR"},
        {"omnilingual", "300M", omnilingual_1b_folder, "Omnilingual"},
        {"omnilingual", "300m", omnilingual_300m_v2_folder, "Omnilingual"},
        {"dolphin", std::nullopt, dolphin_folders[2], "Dolphin"},
        {"wenet", std::nullopt, wenet_folder, "WeNet"},
        {"qwen3", std::nullopt, qwen3_folders[1], "Qwen3-ASR"},
        {"xasr", std::nullopt, x_asr_folder, "X-ASR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine + " " + c.variant.value_or("(none)"));
        const Result<LiveOfflineModel> live = resolve_live_offline_model(m, c.engine, c.variant);
        ASSERT_TRUE(live.ok()) << live.error().message();
        EXPECT_EQ(folder_of(live->model), c.folder);
        EXPECT_EQ(live->label, c.label);
    }
    // Canary always translates English to English; X-ASR takes the int8 encoder; Qwen3 its fixed settings.
    const LiveOfflineModel canary = resolve_live_offline_model(m, "canary", "de").value();
    // The "de" passed above is a variant, not a language, and leaves both languages unchanged.
    EXPECT_EQ(canary.model.source_language, "en");
    EXPECT_EQ(canary.model.target_language, "en");
    EXPECT_EQ(resolve_live_offline_model(m, "xasr", {}).value().model.file(ModelRole::encoder),
              m / x_asr_folder / "encoder.int8.onnx");
    const LiveOfflineModel qwen3 = resolve_live_offline_model(m, "qwen3", {}).value();
    EXPECT_EQ(qwen3.model.generation.max_new_tokens, 256);
    EXPECT_EQ(qwen3.model.generation.hotwords, "");
    // The tokenizer entry takes the place of tokens.txt, which is left out of the list although
    // the folder holds one.
    EXPECT_EQ(file_names(qwen3.model),
              (std::vector<std::string>{"conv_frontend.onnx", "encoder.int8.onnx", "decoder.int8.onnx", "tokenizer"}));
}

TEST(LiveModels, MissingModelsAndUnknownEnginesGiveTheirMessages) {
    TempDir models;
    const fs::path m = models.path();
    struct Case {
        std::string engine;
        std::string message;
    };
    // Engine names are case-sensitive: "SenseVoice" is unsupported, "sensevoice" is known and
    // fails only on its files. Engines differ in what they report first, a file path or a folder.
    // WeNet names model.onnx, its fallback, when neither model file exists.
    const Case cases[] = {
        {"SenseVoice", "Unsupported live engine: 'SenseVoice'"},
        {"whisper", "Unsupported live engine: 'whisper'"},
        {"sensevoice", "SenseVoice file not found: " + (m / sense_voice_small_folder / "model.int8.onnx").string()},
        {"parakeet", "Parakeet file not found: " + (m / parakeet_v3_folder / "encoder.int8.onnx").string()},
        {"canary", "Canary file not found: " + (m / canary_folder / "encoder.int8.onnx").string()},
        {"moonshine", "Moonshine tokens.txt not found at " + (m / moonshine_tiny_2026_folder / "tokens.txt").string()},
        {"firered", "FireRedASR tokens.txt not found at " + (m / fire_red_enc_dec_folder / "tokens.txt").string()},
        {"omnilingual", "Omnilingual model folder not found in " + m.string()},
        {"dolphin", "Dolphin model folder not found in " + m.string()},
        {"wenet", "WeNet file not found: " + (m / wenet_folder / "model.onnx").string()},
        {"qwen3", "Qwen3-ASR model folder not found in " + m.string()},
        {"xasr", "X-ASR model folder not found: " + (m / x_asr_folder).string()},
    };
    for (const Case& c : cases) {
        // Without a variant the default folder is used, which is why the Parakeet message names v3
        // and the Moonshine one the 2026 tiny folder.
        const Result<LiveOfflineModel> live = resolve_live_offline_model(m, c.engine, std::nullopt);
        ASSERT_FALSE(live.ok()) << c.engine;
        EXPECT_EQ(live.error().message(), c.message);
    }

    // Past the first file, each later one is named in turn.
    touch(m / moonshine_tiny_2026_folder, {"tokens.txt"});
    // With tokens.txt in place the check moves on to the encoder, and the wording changes from
    // "tokens.txt not found at" to "file not found:".
    EXPECT_EQ(resolve_live_offline_model(m, "moonshine", {}).error().message(),
              "Moonshine file not found: " + (m / moonshine_tiny_2026_folder / "encoder_model.ort").string());
    // Plain .onnx files are enough for X-ASR when no int8 ones exist, so tokens.txt is the only
    // thing left to report.
    touch(m / x_asr_folder, {"encoder.onnx", "decoder.onnx", "joiner.onnx"});
    EXPECT_EQ(resolve_live_offline_model(m, "xasr", {}).error().message(),
              "X-ASR tokens.txt not found at " + (m / x_asr_folder / "tokens.txt").string());
    // Creating the folder turns the earlier "folder not found" into a complaint about a single
    // entry, the tokenizer.
    touch(m / qwen3_folders[0], {"conv_frontend.onnx", "encoder.int8.onnx", "decoder.int8.onnx"});
    EXPECT_EQ(resolve_live_offline_model(m, "qwen3", {}).error().message(),
              "Qwen3-ASR file not found: " + (m / qwen3_folders[0] / "tokenizer").string());
}

}  // namespace
}  // namespace orlavinth::engines
