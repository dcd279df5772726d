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

std::vector<std::string> file_names(const OfflineModel& model) {
    std::vector<std::string> names;
    for (const ModelFile& f : model.files) names.push_back(f.path.filename().string());
    return names;
}

std::string folder_of(const OfflineModel& model) {
    return model.files.empty() ? "" : model.files.front().path.parent_path().filename().string();
}

TEST(FindOnnxModelFile, PrefersInt8WhateverTheListingOrder) {
    TempDir dir;
    touch(dir.path(), {"encoder-epoch-99.onnx", "encoder-epoch-99.int8.onnx", "decoder.onnx", "Encoder.int8.onnx",
                       "encoder.onnx.txt", "joiner/"});
    EXPECT_EQ(find_onnx_model_file(dir.path(), "encoder").value(), dir / "encoder-epoch-99.int8.onnx");
    EXPECT_EQ(find_onnx_model_file(dir.path(), "decoder").value(), dir / "decoder.onnx");

    TempDir upper;
    touch(upper.path(), {"Encoder.onnx"});
    const Result<fs::path> none = find_onnx_model_file(upper.path(), "encoder");
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().message(), "No 'encoder*.onnx' model file found in " + upper.path().string());
    EXPECT_EQ(find_onnx_model_file(upper / "missing", "joiner").error().message(),
              "No 'joiner*.onnx' model file found in " + (upper / "missing").string());
}

TEST(FileModels, VariantsPickTheirFolders) {
    TempDir models;
    const fs::path m = models.path();
    // Everything a family could want, in every folder it could look in.
    for (const std::string_view name :
         {folders::sense_voice_small, folders::sense_voice_funasr_nano, folders::parakeet_v2, folders::parakeet_v3,
          folders::moonshine_tiny, folders::moonshine_base, folders::moonshine_tiny_2026, folders::moonshine_base_2026,
          folders::moonshine_base_zh_2026, folders::fire_red_enc_dec, folders::fire_red_ctc}) {
        touch(m / name, {"model.int8.onnx", "tokens.txt", "encoder.int8.onnx", "decoder.int8.onnx", "joiner.int8.onnx",
                         "encoder_model.ort", "decoder_model_merged.ort", "preprocess.onnx", "encode.int8.onnx",
                         "uncached_decode.int8.onnx", "cached_decode.int8.onnx"});
    }
    touch(m / "downloads" / folders::omnilingual_300m, {"model.int8.onnx", "tokens.txt"});
    touch(m / folders::omnilingual_1b, {"model.int8.onnx", "tokens.txt"});

    struct Case {
        Family family;
        std::optional<std::string> variant;
        std::string_view folder;
        Family recogniser;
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
         folders::sense_voice_small,
         Family::sense_voice,
         {"model.int8.onnx", "tokens.txt"}},
        {Family::sense_voice,
         "funasr-nano-int8",
         folders::sense_voice_funasr_nano,
         Family::sense_voice,
         {"model.int8.onnx", "tokens.txt"}},
        {Family::parakeet, "tdt-v2", folders::parakeet_v2, Family::parakeet, transducer},
        {Family::parakeet, "tdt-v3", folders::parakeet_v3, Family::parakeet, transducer},
        {Family::moonshine, "tiny", folders::moonshine_tiny, Family::moonshine, four_files},
        {Family::moonshine, "tiny-en", folders::moonshine_tiny, Family::moonshine, four_files},
        {Family::moonshine, "base", folders::moonshine_base, Family::moonshine, four_files},
        {Family::moonshine, "base-en", folders::moonshine_base, Family::moonshine, four_files},
        {Family::moonshine, "tiny-en-2026-02-27", folders::moonshine_tiny_2026, Family::moonshine, two_files},
        {Family::moonshine, "base-en-2026-02-27", folders::moonshine_base_2026, Family::moonshine, two_files},
        {Family::moonshine, "base-zh-2026-02-27", folders::moonshine_base_zh_2026, Family::moonshine, two_files},
        {Family::fire_red_asr,
         std::nullopt,
         folders::fire_red_enc_dec,
         Family::fire_red_asr,
         {"tokens.txt", "encoder.int8.onnx", "decoder.int8.onnx"}},
        {Family::fire_red_asr,
         "ctc",
         folders::fire_red_ctc,
         Family::fire_red_asr_ctc,
         {"tokens.txt", "model.int8.onnx"}},
        // 1B first unless exactly "300m"; the 300M model lies one level down.
        {Family::omnilingual,
         std::nullopt,
         folders::omnilingual_1b,
         Family::omnilingual,
         {"model.int8.onnx", "tokens.txt"}},
        {Family::omnilingual, "300M", folders::omnilingual_1b, Family::omnilingual, {"model.int8.onnx", "tokens.txt"}},
        {Family::omnilingual,
         "300m",
         folders::omnilingual_300m,
         Family::omnilingual,
         {"model.int8.onnx", "tokens.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " " + c.variant.value_or("(none)"));
        const Result<OfflineModel> model = resolve_file_model(c.family, m, {c.variant, {}, {}});
        ASSERT_TRUE(model.ok()) << model.error().message();
        EXPECT_EQ(folder_of(*model), c.folder);
        EXPECT_EQ(model->family, c.recogniser);
        EXPECT_EQ(file_names(*model), c.files);
    }
}

TEST(FileModels, UnknownVariantsAreRefusedWithTheFamilysMessage) {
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
        const Result<OfflineModel> model = resolve_file_model(c.family, models.path(), {c.variant, {}, {}});
        ASSERT_FALSE(model.ok()) << c.variant;
        EXPECT_EQ(model.error().message(), c.message);
    }
    // X-ASR and Omnilingual take any variant: what is missing then is the folder.
    for (const Family family : {Family::x_asr, Family::omnilingual}) {
        const Result<OfflineModel> model = resolve_file_model(family, models.path(), {"anything", {}, {}});
        ASSERT_FALSE(model.ok());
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
    const Case cases[] = {
        {Family::wenet_ctc, std::string(folders::wenet), {"model.onnx"}, "model.onnx"},
        {Family::wenet_ctc, std::string(folders::wenet), {"model.onnx", "model.int8.onnx"}, "model.int8.onnx"},
        {Family::dolphin, "sub/" + std::string(folders::dolphin[3]), {"model.onnx"}, "model.onnx"},
        {Family::dolphin, std::string(folders::dolphin[1]), {"model.onnx", "model.int8.onnx"}, "model.int8.onnx"},
    };
    for (const Case& c : cases) {
        TempDir models;
        for (const std::string_view name : c.present) touch(models / c.folder, {name});
        touch(models / c.folder, {"tokens.txt"});
        const Result<OfflineModel> model = resolve_file_model(c.family, models.path(), {});
        ASSERT_TRUE(model.ok()) << model.error().message();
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
        const CanaryLanguages languages = canary_languages(c.src, c.tgt);
        EXPECT_EQ(languages.source, c.source) << c.src.value_or("(none)") << " " << c.tgt.value_or("(none)");
        EXPECT_EQ(languages.target, c.target) << c.src.value_or("(none)") << " " << c.tgt.value_or("(none)");
    }
}

TEST(LiveModels, VariantsFallBackToEachEnginesDefault) {
    TempDir models;
    const fs::path m = models.path();
    for (const std::string_view name :
         {folders::sense_voice_small, folders::sense_voice_funasr_nano, folders::parakeet_v2, folders::parakeet_v3,
          folders::canary, folders::moonshine_tiny, folders::moonshine_base, folders::moonshine_tiny_2026,
          folders::moonshine_base_2026, folders::moonshine_base_zh_2026, folders::fire_red_enc_dec,
          folders::fire_red_ctc, folders::omnilingual_300m_v2, folders::omnilingual_1b, folders::wenet,
          folders::dolphin[2], folders::qwen3[1], folders::x_asr}) {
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
    const Case cases[] = {
        {"sensevoice", std::nullopt, folders::sense_voice_small, "SenseVoice"},
        {"sensevoice", "small", folders::sense_voice_small, "SenseVoice"},
        {"sensevoice", "nano", folders::sense_voice_small, "SenseVoice"},
        {"sensevoice", "funasr-nano-int8", folders::sense_voice_funasr_nano, "SenseVoice"},
        {"parakeet", std::nullopt, folders::parakeet_v3, "Parakeet"},
        {"parakeet", "tdt-v3", folders::parakeet_v3, "Parakeet"},
        {"parakeet", "v2", folders::parakeet_v3, "Parakeet"},
        {"parakeet", "TDT-V2", folders::parakeet_v3, "Parakeet"},
        {"parakeet", "tdt-v2", folders::parakeet_v2, "Parakeet"},
        {"canary", "whatever", folders::canary, "Canary"},
        {"moonshine", std::nullopt, folders::moonshine_tiny_2026, "Moonshine"},
        {"moonshine", "large", folders::moonshine_tiny_2026, "Moonshine"},
        {"moonshine", "tiny-en", folders::moonshine_tiny, "Moonshine"},
        {"moonshine", "base", folders::moonshine_base, "Moonshine"},
        {"moonshine", "base-zh-2026-02-27", folders::moonshine_base_zh_2026, "Moonshine"},
        {"firered", "CTC", folders::fire_red_enc_dec, "FireRedASR"},
        {"firered", "ctc", folders::fire_red_ctc, "FireRedASR"},
        {"omnilingual", "300M", folders::omnilingual_1b, "Omnilingual"},
        {"omnilingual", "300m", folders::omnilingual_300m_v2, "Omnilingual"},
        {"dolphin", std::nullopt, folders::dolphin[2], "Dolphin"},
        {"wenet", std::nullopt, folders::wenet, "WeNet"},
        {"qwen3", std::nullopt, folders::qwen3[1], "Qwen3-ASR"},
        {"xasr", std::nullopt, folders::x_asr, "X-ASR"},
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
    EXPECT_EQ(canary.model.source_language, "en");
    EXPECT_EQ(canary.model.target_language, "en");
    EXPECT_EQ(resolve_live_offline_model(m, "xasr", {}).value().model.file(ModelRole::encoder),
              m / folders::x_asr / "encoder.int8.onnx");
    const LiveOfflineModel qwen3 = resolve_live_offline_model(m, "qwen3", {}).value();
    EXPECT_EQ(qwen3.model.generation.max_new_tokens, 256);
    EXPECT_EQ(qwen3.model.generation.hotwords, "");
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
    const Case cases[] = {
        {"SenseVoice", "Unsupported live engine: 'SenseVoice'"},
        {"whisper", "Unsupported live engine: 'whisper'"},
        {"sensevoice", "SenseVoice file not found: " + (m / folders::sense_voice_small / "model.int8.onnx").string()},
        {"parakeet", "Parakeet file not found: " + (m / folders::parakeet_v3 / "encoder.int8.onnx").string()},
        {"canary", "Canary file not found: " + (m / folders::canary / "encoder.int8.onnx").string()},
        {"moonshine",
         "Moonshine tokens.txt not found at " + (m / folders::moonshine_tiny_2026 / "tokens.txt").string()},
        {"firered", "FireRedASR tokens.txt not found at " + (m / folders::fire_red_enc_dec / "tokens.txt").string()},
        {"omnilingual", "Omnilingual model folder not found in " + m.string()},
        {"dolphin", "Dolphin model folder not found in " + m.string()},
        {"wenet", "WeNet file not found: " + (m / folders::wenet / "model.onnx").string()},
        {"qwen3", "Qwen3-ASR model folder not found in " + m.string()},
        {"xasr", "X-ASR model folder not found: " + (m / folders::x_asr).string()},
    };
    for (const Case& c : cases) {
        const Result<LiveOfflineModel> live = resolve_live_offline_model(m, c.engine, std::nullopt);
        ASSERT_FALSE(live.ok()) << c.engine;
        EXPECT_EQ(live.error().message(), c.message);
    }

    // Past the first file, each later one is named in turn.
    touch(m / folders::moonshine_tiny_2026, {"tokens.txt"});
    EXPECT_EQ(resolve_live_offline_model(m, "moonshine", {}).error().message(),
              "Moonshine file not found: " + (m / folders::moonshine_tiny_2026 / "encoder_model.ort").string());
    touch(m / folders::x_asr, {"encoder.onnx", "decoder.onnx", "joiner.onnx"});
    EXPECT_EQ(resolve_live_offline_model(m, "xasr", {}).error().message(),
              "X-ASR tokens.txt not found at " + (m / folders::x_asr / "tokens.txt").string());
    touch(m / folders::qwen3[0], {"conv_frontend.onnx", "encoder.int8.onnx", "decoder.int8.onnx"});
    EXPECT_EQ(resolve_live_offline_model(m, "qwen3", {}).error().message(),
              "Qwen3-ASR file not found: " + (m / folders::qwen3[0] / "tokenizer").string());
}

}  // namespace
}  // namespace orlavinth::engines
