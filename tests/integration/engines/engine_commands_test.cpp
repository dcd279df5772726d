// The engine commands as the front end calls them, against the real sherpa-onnx library and tiny generated
// models placed under the folder names the engines look for.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "engine_test_support.hpp"
#include "engines/engine_guard.hpp"
#include "engines/model_folders.hpp"
#include "engines/model_validation.hpp"
#include "engines/offline_creation.hpp"
#include "sherpa/sherpa_fixtures.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::test {
namespace {

namespace fs = std::filesystem;

// The path is returned as a string because it goes straight into the JSON arguments of a command.
std::string samples_file(const char* name) {
    return (fs::path(test_env("ORLAVINTH_SAMPLES_DIR")) / name).string();
}

// Alternating voices: a soft low one (speaker A) and a loud high one (speaker B), with pauses between turns.
std::vector<float> two_voices() {
    // Each turn is 1.5 s of tone and 0.7 s of silence after a lead of 0.5 s, so the turns start at
    // 0.5, 2.7, 4.9 and 7.1 s and the recording lasts 0.5 + 4 * 2.2 = 9.3 s. Even turns are
    // speaker A and odd ones speaker B, which gives the order A, B, A, B that the diarization test
    // expects.
    std::vector<float> audio = silence(0.5);
    for (int turn = 0; turn < 4; ++turn) {
        append(audio, turn % 2 == 0 ? tone(300.0, 0.1, 1.5) : tone(2000.0, 0.5, 1.5));
        append(audio, silence(0.7));
    }
    return audio;
}

// Diarization models where diarize_audio's defaults look for them.
void install_diarization_models(const fs::path& models) {
    // Each entry reads "generated model=folder below models". An ASSERT in a helper returns from
    // the helper alone: the test that called it is marked as failed but carries on.
    ASSERT_TRUE(write_models(
        models, {"pyannote_segmentation=sherpa-onnx-pyannote-segmentation-3-0", "wespeaker_embedding=tmp_embedding"}));
    // The embedding model is looked up as a single file directly in the models folder, while
    // write_models puts a model.onnx into a folder. It is therefore generated in a temporary
    // folder, moved out under the expected name, and the folder is removed afterwards.
    fs::rename(models / "tmp_embedding" / "model.onnx", models / "wespeaker_en_voxceleb_resnet34.onnx");
    fs::remove_all(models / "tmp_embedding");
}

class EngineCommandsTest : public ::testing::Test {
protected:
    // Points the engines at this test's own models folder, which starts out empty, so a test sees
    // just the models it puts there itself.
    void SetUp() override { use_models_folder(m_models.path()); }

    Answer call(std::string_view name, Json args) { return m_app.call(std::string(name), std::move(args)); }
    // The reply of a call that must fail, as its message.
    std::string failure(std::string_view name, Json args) {
        // A string reply is returned as its bare text, so that callers can compare it without JSON
        // quotes; anything else is dumped, which makes a mismatch readable. The check is an EXPECT
        // because an ASSERT cannot return from a function that yields a string.
        const Answer reply = call(name, std::move(args));
        EXPECT_FALSE(reply.ok) << name << " replied " << reply.value;
        return reply.value.is_string() ? reply.value.get<std::string>() : reply.value.dump();
    }

    TempDir m_models;
    TempDir m_work;
    Invoker m_app;
};

TEST_F(EngineCommandsTest, WenetTranscribesWavAndMp3IntoCleanedText) {
    // The model folder is placed below "downloads" and not directly in the models folder, so the
    // test also covers the search one level down.
    ASSERT_TRUE(write_models(m_models.path(), {"wenet_ctc=downloads/" + std::string(engines::wenet_folder)}));
    struct Case {
        std::string audio;
        Json device;
    };
    const Case cases[] = {
        {samples_file("jfk.wav"), nullptr},
        {samples_file("jfk.mp3"), nullptr},
        {samples_file("jfk.wav"), "cuda:0"},  // the device changes nothing
    };
    for (const Case& c : cases) {
        Json args = {{"audioPath", c.audio}};
        // A null device in the table means that the argument is left out altogether, not that a
        // null is sent.
        if (!c.device.is_null()) args["device"] = c.device;
        const Answer reply = call("transcribe_with_wenet_ctc", args);
        ASSERT_TRUE(reply.ok) << c.audio << ": " << reply.value;
        EXPECT_EQ(reply.value, Json("Hello")) << "the model says \"<|en|>HELLO\"";
    }
    // The model is installed and sound at this point, so the failure can come from the audio file
    // alone. Comparing rfind at position 0 with 0 tests how the message starts and leaves the
    // reason after it open.
    EXPECT_EQ(failure("transcribe_with_wenet_ctc", {{"audioPath", (m_work / "none.wav").string()}})
                  .rfind("Failed to read audio file: ", 0),
              0U);
}

// For every family: the empty models folder names the folder; each file, missing in turn, is named; with all
// files present but empty the library refuses them and the family's creation-failure text comes back.
TEST_F(EngineCommandsTest, EveryFamilyNamesTheFirstMissingFolderOrFile) {
    const fs::path m = m_models.path();
    const fs::path audio = m_work / "tone.wav";
    // A readable recording, so that the failures below are about the models and not about the
    // audio.
    write_wav(audio, tone(440.0, 0.3, 1.0));
    struct File {
        std::string name;
        std::string message;  // {path}: the file's full path, {folder}: its folder
    };
    struct Case {
        std::string command;
        Json args;
        std::string folder;
        std::string folder_message;  // {folder}: the resolved folder, {models}: the models folder
        std::vector<File> files;
        std::string creation_failure;
    };
    // The expected messages list the accepted folder names in the order of the engine's own table,
    // so the texts are built from that table and follow it when a name changes.
    const std::string dolphin_names =
        fmt::format("{}, {}, {}, {}", engines::dolphin_folders[0], engines::dolphin_folders[1],
                    engines::dolphin_folders[2], engines::dolphin_folders[3]);
    const std::string omni_names = fmt::format(
        "{}, {}, {}, {}", engines::omnilingual_1b_first_folders[0], engines::omnilingual_1b_first_folders[1],
        engines::omnilingual_1b_first_folders[2], engines::omnilingual_1b_first_folders[3]);
    // The order within files matters: it has to be the order in which the engine checks them,
    // since the test adds them one by one and expects the next one to be named. SenseVoice looks
    // for tokens.txt last, Moonshine looks for it first. For X-ASR the file names are examples
    // that fit a pattern, so its messages give the pattern and the folder instead of a full path.
    // Dolphin's folder is the third of its four accepted names, which shows that a later name is
    // found too.
    const std::vector<Case> cases = {
        {"transcribe_with_sensevoice",
         Json::object(),
         std::string(engines::sense_voice_small_folder),
         "SenseVoice model directory not found: {folder}. Please download the model first.",
         {{"model.int8.onnx", "Required model file not found: {path}"},
          {"tokens.txt", "Required model file not found: {path}"}},
         "Failed to create SenseVoice recognizer"},
        {"transcribe_with_parakeet",
         {{"modelVariant", "tdt-v3"}},
         std::string(engines::parakeet_v3_folder),
         "Parakeet model directory not found: {folder}. Please download the model first.",
         {{"encoder.int8.onnx", "Required model file not found: {path}"},
          {"decoder.int8.onnx", "Required model file not found: {path}"},
          {"joiner.int8.onnx", "Required model file not found: {path}"},
          {"tokens.txt", "Required model file not found: {path}"}},
         "Failed to create Parakeet recognizer"},
        {"transcribe_with_canary",
         Json::object(),
         std::string(engines::canary_folder),
         "Canary model directory not found: {folder}. Please download the model first.",
         {{"encoder.int8.onnx", "Canary file not found: {path}"},
          {"decoder.int8.onnx", "Canary file not found: {path}"},
          {"tokens.txt", "Canary file not found: {path}"}},
         "Failed to create Canary recognizer"},
        {"transcribe_with_x_asr",
         Json::object(),
         std::string(engines::x_asr_folder),
         "X-ASR model directory not found: {folder}. Please download the model first.",
         {{"encoder-epoch-1.int8.onnx", "No 'encoder*.onnx' model file found in {folder}"},
          {"decoder-epoch-1.onnx", "No 'decoder*.onnx' model file found in {folder}"},
          {"joiner-epoch-1.onnx", "No 'joiner*.onnx' model file found in {folder}"},
          {"tokens.txt", "X-ASR file 'tokens.txt' not found at {path}"}},
         "Failed to create X-ASR recognizer"},
        {"transcribe_with_moonshine",
         {{"modelVariant", "tiny-en-2026-02-27"}},
         std::string(engines::moonshine_tiny_2026_folder),
         "Moonshine model directory not found: {folder}. Please download '" +
             std::string(engines::moonshine_tiny_2026_folder) + "'.",
         {{"tokens.txt", "Moonshine tokens.txt not found at {path}"},
          {"encoder_model.ort", "Moonshine file 'encoder_model.ort' not found at {path}"},
          {"decoder_model_merged.ort", "Moonshine file 'decoder_model_merged.ort' not found at {path}"}},
         "Failed to create Moonshine recognizer"},
        {"transcribe_with_moonshine",
         {{"modelVariant", "base"}},
         std::string(engines::moonshine_base_folder),
         "Moonshine model directory not found: {folder}. Please download '" +
             std::string(engines::moonshine_base_folder) + "'.",
         {{"tokens.txt", "Moonshine tokens.txt not found at {path}"},
          {"preprocess.onnx", "Moonshine file 'preprocess.onnx' not found at {path}"},
          {"encode.int8.onnx", "Moonshine file 'encode.int8.onnx' not found at {path}"},
          {"uncached_decode.int8.onnx", "Moonshine file 'uncached_decode.int8.onnx' not found at {path}"},
          {"cached_decode.int8.onnx", "Moonshine file 'cached_decode.int8.onnx' not found at {path}"}},
         "Failed to create Moonshine recognizer"},
        {"transcribe_with_wenet_ctc",
         Json::object(),
         std::string(engines::wenet_folder),
         "WeNet Cantonese model directory not found: {folder}. Please download the model first.",
         {{"model.onnx", "WeNet file not found: {path}"}, {"tokens.txt", "WeNet file not found: {path}"}},
         "Failed to create WeNet recognizer"},
        {"transcribe_with_dolphin",
         Json::object(),
         std::string(engines::dolphin_folders[2]),
         "Dolphin model folder not found in {models}. Expected one of: " + dolphin_names,
         {{"model.onnx", "Dolphin file not found: {path}"}, {"tokens.txt", "Dolphin file not found: {path}"}},
         "Failed to create Dolphin recognizer"},
        {"transcribe_with_fire_red_asr",
         Json::object(),
         std::string(engines::fire_red_enc_dec_folder),
         "FireRedASR v2 model directory not found: {folder}. Please download the model.",
         {{"tokens.txt", "FireRedASR file 'tokens.txt' not found at {path}"},
          {"encoder.int8.onnx", "FireRedASR file 'encoder.int8.onnx' not found at {path}"},
          {"decoder.int8.onnx", "FireRedASR file 'decoder.int8.onnx' not found at {path}"}},
         "Failed to create FireRedASR recognizer"},
        {"transcribe_with_fire_red_asr",
         {{"modelVariant", "ctc"}},
         std::string(engines::fire_red_ctc_folder),
         "FireRedASR v2 model directory not found: {folder}. Please download the model.",
         {{"tokens.txt", "FireRedASR file 'tokens.txt' not found at {path}"},
          {"model.int8.onnx", "FireRedASR CTC file 'model.int8.onnx' not found at {path}"}},
         "Failed to create FireRedASR recognizer"},
        {"transcribe_with_omnilingual",
         Json::object(),
         std::string(engines::omnilingual_300m_folder),
         "Omnilingual model folder not found in {models}. Expected one of: " + omni_names,
         {{"model.int8.onnx", "Omnilingual file not found: {path}"},
          {"tokens.txt", "Omnilingual file not found: {path}"}},
         "Failed to create Omnilingual recognizer"},
    };
    // Takes the text by value and replaces every placeholder in the copy. After each replacement
    // the search starts again at the beginning, so a value must not contain its own placeholder,
    // or the loop would not end. Placeholders that a message lacks are simply not found.
    const auto fill = [&](std::string text, const fs::path& folder, const fs::path& path) {
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"{folder}", folder.string()},
                                         {"{models}", m.string()},
                                         {"{path}", path.string()}}) {
            for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key)) {
                text.replace(at, key.size(), value);
            }
        }
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + " " + c.args.dump());
        // Files of the previous case are cleared away, so that each case begins with an existing
        // but empty models folder.
        fs::remove_all(m);
        fs::create_directories(m);
        // The cases are const, so the audio path is added to a copy of the arguments.
        Json args = c.args;
        args["audioPath"] = audio.string();
        const fs::path folder = m / c.folder;
        EXPECT_EQ(failure(c.command, args), fill(c.folder_message, folder, {}));
        fs::create_directories(folder);
        // The call comes before the touch, so in each round the named file is absent and those
        // before it are present. For SenseVoice the first round has an empty folder and names
        // model.int8.onnx; the second has that file and names tokens.txt; after the loop both
        // exist and creation is what fails.
        for (const File& missing : c.files) {
            EXPECT_EQ(failure(c.command, args), fill(missing.message, folder, folder / missing.name));
            touch(folder, {missing.name});
        }
        EXPECT_EQ(failure(c.command, args), c.creation_failure);
    }
}

TEST_F(EngineCommandsTest, AModelThatEndsTheLibrarysProcessLeavesTheAppRunning) {
    const fs::path audio = m_work / "tone.wav";
    write_wav(audio, tone(440.0, 0.3, 1.0));
    const Json args = {{"audioPath", audio.string()}};
    // A WeNet model without its metadata, under the folder name the engine looks for, so that the
    // lookup succeeds and the failure comes from loading it.
    ASSERT_TRUE(write_models(m_models.path(), {"wenet_ctc_no_metadata=" + std::string(engines::wenet_folder)}));
    // Loaded in this process, the file would have ended it (exit status 255).
    EXPECT_EQ(failure("transcribe_with_wenet_ctc", args), "Failed to create WeNet recognizer");
    EXPECT_EQ(failure("transcribe_with_wenet_ctc", args), "Failed to create WeNet recognizer") << "not remembered";

    // The model replaced by a sound one: a new stamp, a new validation, and the recogniser works.
    ASSERT_TRUE(write_models(m_models.path(), {"wenet_ctc=" + std::string(engines::wenet_folder)}));
    const Answer fixed = call("transcribe_with_wenet_ctc", args);
    EXPECT_TRUE(fixed.ok) << fixed.value;
    EXPECT_EQ(fixed.value, Json("Hello"));
}

TEST_F(EngineCommandsTest, ValidationRunsOnceAfterAModelIsInstalledOrChanged) {
    // A validator that counts its runs before handing over to the application.
    const fs::path runs = m_work / "runs.txt";
    const fs::path script = m_work / "validator.sh";
    // The stream is a temporary that is closed at the end of this statement; Linux refuses to
    // execute a file that is still open for writing. The script's exec replaces the shell with the
    // application, whose exit status thus reaches the caller directly, and "$@" hands over the
    // arguments unchanged.
    std::ofstream(script) << "#!/bin/sh\necho run >> '" << runs.string() << "'\nexec '"
                          << (fs::path(test_env("ORLAVINTH_BIN_DIR")) / "orlavinth").string() << "' \"$@\"\n";
    fs::permissions(script, fs::perms::owner_all);
    // This setting belongs to the process and not to the fixture, so the application is put back
    // as validator further down, before the script's temporary folder disappears.
    engines::set_validator_program(script);
    // One line is written per run, so the number of lines is the number of validations. Before the
    // first run the file does not exist, and reading it gives 0.
    const auto count_runs = [&] {
        std::ifstream in(runs);
        int n = 0;
        for (std::string line; std::getline(in, line);) ++n;
        return n;
    };

    ASSERT_TRUE(write_models(m_models.path(), {"wenet_ctc=" + std::string(engines::wenet_folder)}));
    const Json args = {{"audioPath", samples_file("jfk.wav")}};
    std::vector<int> seen;
    // The first call validates the new model and the second finds it already validated, so the
    // count is 1 after both.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(call("transcribe_with_wenet_ctc", args).value, Json("Hello"));
        seen.push_back(count_runs());
    }
    // Touched: same size, a new modification time.
    const fs::path tokens = m_models / std::string(engines::wenet_folder) / "tokens.txt";
    // A whole hour is added so that the change shows however coarse the file system's timestamps
    // are. The contents stay as they were, so the time alone has to trigger the new validation.
    fs::last_write_time(tokens, fs::last_write_time(tokens) + std::chrono::hours(1));
    EXPECT_EQ(call("transcribe_with_wenet_ctc", args).value, Json("Hello"));
    seen.push_back(count_runs());
    // The application is put back before the counts are compared. The expected 1, 1, 2 are the
    // counts after the first call, the repeated call and the call after the touch.
    engines::set_validator_program(fs::path(test_env("ORLAVINTH_BIN_DIR")) / "orlavinth");
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 2}));
}

// A model's description reaches its validation child whole, however long (one argument holds at most 128 KiB).
TEST_F(EngineCommandsTest, ValidationTakesADescriptionOfAnySize) {
    ASSERT_TRUE(write_models(m_models.path(), {"wenet_ctc=" + std::string(engines::wenet_folder)}));
    const fs::path folder = m_models / std::string(engines::wenet_folder);
    // The validation is called directly with a description built here, not through a command, so
    // that the description can be made as large as the test needs.
    engines::OfflineModel model{.family = engines::Family::wenet_ctc,
                                .files = {{engines::ModelRole::model, folder / "model.onnx"},
                                          {engines::ModelRole::tokens, folder / "tokens.txt"}}};
    // 300 * 1024 = 307,200 bytes, more than twice the 131,072 bytes that one argument can hold.
    // The parentheses pick the constructor taking a count and a character; braces would make a
    // list of characters.
    model.generation.hotwords = std::string(std::size_t{300} * 1024, 'a');
    const Result<void> valid = engines::validate_offline_model(model);
    EXPECT_TRUE(valid.ok()) << valid.error().chain();
}

TEST_F(EngineCommandsTest, AnotherLibraryVersionSwitchesEveryEngineCommandOff) {
    // With a working model in place, the WeNet command is kept from succeeding by the version
    // alone, which the last call of this test confirms.
    ASSERT_TRUE(write_models(m_models.path(), {"wenet_ctc=" + std::string(engines::wenet_folder)}));
    struct Restore {
        // Lifts the override on every way out of the test, so that a version set here does not
        // switch off the engines for the tests that follow in the same process.
        ~Restore() { engines::override_library_version_for_tests(std::nullopt); }
    } restore;
    engines::override_library_version_for_tests("1.13.4");
    const std::string expected = R"(sherpa-onnx library is version "1.13.4" but this build expects "2.0.3")";
    const std::string audio = samples_file("jfk.wav");
    // Apart from WeNet, no models are installed for these commands. That they answer with the
    // version text and not with a missing folder shows that the version is checked before any
    // model is looked up.
    const std::pair<const char*, Json> calls[] = {
        {"transcribe_with_sensevoice", {{"audioPath", audio}}},
        {"transcribe_with_parakeet", {{"audioPath", audio}, {"modelVariant", "tdt-v3"}}},
        {"transcribe_with_canary", {{"audioPath", audio}}},
        {"transcribe_with_x_asr", {{"audioPath", audio}}},
        {"transcribe_with_moonshine", {{"audioPath", audio}, {"modelVariant", "tiny"}}},
        {"transcribe_with_wenet_ctc", {{"audioPath", audio}}},
        {"transcribe_with_dolphin", {{"audioPath", audio}}},
        {"transcribe_with_fire_red_asr", {{"audioPath", audio}}},
        {"transcribe_with_omnilingual", {{"audioPath", audio}}},
        {"transcribe_with_qwen3", {{"audioPath", audio}}},
        {"diarize_audio", {{"audioPath", audio}}},
        {"speaker_embeddings",
         {{"wavPath", audio}, {"spans", Json::array()}, {"embeddingModel", "wespeaker-resnet34"}}},
    };
    for (const auto& [name, args] : calls) EXPECT_EQ(failure(name, args), expected) << name;

    // The override is lifted here already, because the next call needs the real version; the
    // destructor of Restore then does it once more without effect.
    engines::override_library_version_for_tests(std::nullopt);
    EXPECT_EQ(call("transcribe_with_wenet_ctc", {{"audioPath", audio}}).value, Json("Hello"));
}

TEST_F(EngineCommandsTest, DiarizationFindsTwoSpeakersOrOneWhenToldSo) {
    install_diarization_models(m_models.path());
    const fs::path audio = m_work / "two_voices.wav";
    write_wav(audio, two_voices());

    // No options are given, so the default models are used and the number of speakers is left to
    // the clustering.
    const Answer found = call("diarize_audio", {{"audioPath", audio.string()}});
    ASSERT_TRUE(found.ok) << found.value;
    // An ASSERT, because speakers[0] to speakers[3] are read below and need exactly one span for
    // each of the four turns.
    ASSERT_EQ(found.value.size(), 4U) << found.value;
    std::vector<int> speakers;
    // Below any possible start time, so that a first span starting at 0 would pass as well.
    double last_start = -1.0;
    for (const Json& span : found.value) {
        ASSERT_EQ(span.size(), 3U);
        // The replies keep the order in which keys were inserted; sorted by name, "end" would come
        // first.
        EXPECT_EQ(span.begin().key(), "start") << "keys in order start, end, speaker";
        EXPECT_GT(span["start"].get<double>(), last_start) << "sorted by start";
        last_start = span["start"].get<double>();
        EXPECT_GT(span["end"].get<double>(), span["start"].get<double>());
        speakers.push_back(span["speaker"].get<int>());
    }
    EXPECT_EQ(std::set<int>(speakers.begin(), speakers.end()).size(), 2U) << found.value;
    // Turns are compared with each other and not with fixed numbers: the first and third share a
    // voice, as do the second and fourth, whichever number each voice is given.
    EXPECT_EQ(speakers[0], speakers[2]);
    EXPECT_EQ(speakers[1], speakers[3]);
    EXPECT_NE(speakers[0], speakers[1]);

    // The keys inside options are written with underscores, unlike the camel-case arguments around
    // them. The two models are named explicitly, and num_speakers forces both voices into one
    // speaker.
    const Json forced_options = {
        {"segmentation_model", "pyannote-3-0"}, {"embedding_model", "wespeaker-resnet34"}, {"num_speakers", 1}};
    const Answer forced = call("diarize_audio", {{"audioPath", audio.string()}, {"options", forced_options}});
    ASSERT_TRUE(forced.ok) << forced.value;
    ASSERT_FALSE(forced.value.empty());
    std::set<int> forced_speakers;
    for (const Json& span : forced.value) forced_speakers.insert(span["speaker"].get<int>());
    EXPECT_EQ(forced_speakers.size(), 1U) << forced.value;

    // Silence: no speech, an empty list, not an error.
    const fs::path quiet = m_work / "quiet.wav";
    write_wav(quiet, silence(3.0));
    const Answer none = call("diarize_audio", {{"audioPath", quiet.string()}});
    EXPECT_TRUE(none.ok) << none.value;
    EXPECT_EQ(none.value, Json::array());
}

TEST_F(EngineCommandsTest, DiarizationModelsAreNamedWhenUnknownOrMissing) {
    const fs::path m = m_models.path();
    // Both names are unknown but the message speaks of the segmentation model, which is therefore
    // checked first. The file a.wav is not created by this test, so these answers also show that
    // the models are checked before the audio is read.
    const Json unknown_both = {{"segmentation_model", "x"}, {"embedding_model", "y"}};
    EXPECT_EQ(failure("diarize_audio", {{"audioPath", "a.wav"}, {"options", unknown_both}}),
              "Unknown segmentation model: 'x'. Expected: pyannote-3-0, reverb-v1, reverb-v2");
    // The folder alone is not enough: the message names the model.onnx missing inside it. Once
    // that file exists, the same call gets further and names the embedding model.
    fs::create_directories(m / "sherpa-onnx-reverb-diarization-v2");
    const Json reverb = {{"segmentation_model", "reverb-v2"}, {"embedding_model", "titanet-large"}};
    EXPECT_EQ(failure("diarize_audio", {{"audioPath", "a.wav"}, {"options", reverb}}),
              "Segmentation model not found: " + (m / "sherpa-onnx-reverb-diarization-v2" / "model.onnx").string() +
                  ". Please download the 'sherpa-onnx-reverb-diarization-v2' model.");
    touch(m / "sherpa-onnx-reverb-diarization-v2", {"model.onnx"});
    EXPECT_EQ(failure("diarize_audio", {{"audioPath", "a.wav"}, {"options", reverb}}),
              "Embedding model not found: " + (m / "nemo_en_titanet_large.onnx").string() +
                  ". Please download 'nemo_en_titanet_large.onnx'.");
    // The list of spans is empty, and still the unknown name is an error: the name is checked
    // before an empty list is answered.
    EXPECT_EQ(failure("speaker_embeddings", {{"wavPath", "a.wav"}, {"spans", Json::array()}, {"embeddingModel", "z"}}),
              "Unknown embedding model: 'z'. Expected: wespeaker-resnet34, campplus-zh-en, titanet-large");

    struct Check {
        const char* segmentation;
        const char* embedding;
        bool valid;
    };
    touch(m, {"nemo_en_titanet_large.onnx"});
    // Just the first pair is complete. The second lacks the reverb-v1 folder, the third lacks the
    // campplus-zh-en file, and the fourth has a name that is not known. Each of these is a
    // successful reply with the value false, not an error.
    for (const Check& c : {Check{"reverb-v2", "titanet-large", true}, Check{"reverb-v1", "titanet-large", false},
                           Check{"reverb-v2", "campplus-zh-en", false}, Check{"nope", "titanet-large", false}}) {
        const Answer reply =
            call("validate_diarize_models", {{"segmentationModel", c.segmentation}, {"embeddingModel", c.embedding}});
        EXPECT_TRUE(reply.ok);
        EXPECT_EQ(reply.value, Json(c.valid)) << c.segmentation << " + " << c.embedding;
    }
    // Files that are there but no models: the pipeline cannot be created.
    touch(m, {"wespeaker_en_voxceleb_resnet34.onnx"});
    // Together with the embedding file above, this fills the places where the default models are
    // looked for. The files are empty, so the search succeeds and the library is what refuses
    // them.
    touch(m / "sherpa-onnx-pyannote-segmentation-3-0", {"model.onnx"});
    const fs::path audio = m_work / "tone.wav";
    write_wav(audio, tone(300.0, 0.1, 1.0));
    EXPECT_EQ(failure("diarize_audio", {{"audioPath", audio.string()}}),
              "Failed to create speaker diarization pipeline.");
    // Here too the list of spans is empty, so the extractor is created before the spans are
    // considered. With a sound model the same empty list gives an empty reply, as the speaker
    // embeddings test shows.
    EXPECT_EQ(
        failure("speaker_embeddings",
                {{"wavPath", audio.string()}, {"spans", Json::array()}, {"embeddingModel", "wespeaker-resnet34"}}),
        "Failed to create speaker embedding extractor (" + (m / "wespeaker_en_voxceleb_resnet34.onnx").string() + ")");
}

TEST_F(EngineCommandsTest, SpeakerEmbeddingsGiveOneVectorPerSpeakerInAscendingOrder) {
    install_diarization_models(m_models.path());
    const fs::path audio = m_work / "two_voices.wav";
    write_wav(audio, two_voices());
    const Answer spans = call("diarize_audio", {{"audioPath", audio.string()}});
    ASSERT_TRUE(spans.ok) << spans.value;

    // Diarization's spans go back unchanged.
    const Answer from_diarization =
        call("speaker_embeddings",
             {{"wavPath", audio.string()}, {"spans", spans.value}, {"embeddingModel", "wespeaker-resnet34"}});
    ASSERT_TRUE(from_diarization.ok) << from_diarization.value;
    ASSERT_EQ(from_diarization.value.size(), 2U);
    // Exact numbers can be expected here because the reply is sorted by speaker, and the two
    // speakers found are numbered from 0.
    EXPECT_EQ(from_diarization.value[0]["speaker"], 0);
    EXPECT_EQ(from_diarization.value[1]["speaker"], 1);
    for (const Json& e : from_diarization.value) {
        EXPECT_EQ(e.begin().key(), "speaker") << "keys in order speaker, embedding";
        EXPECT_EQ(e["embedding"].size(), 16U);
    }

    // Out of order, integer times, a speaker with only short spans, one beyond the end of the audio.
    const Json mixed = Json::array({
        {{"start", 2}, {"end", 4}, {"speaker", 3}},
        {{"start", 0.5}, {"end", 2.0}, {"speaker", 0}},
        {{"start", 4.3}, {"end", 4.7}, {"speaker", 1}},
        {{"start", 100.0}, {"end", 105.0}, {"speaker", 7}},
    });
    const Answer picked =
        call("speaker_embeddings",
             {{"wavPath", audio.string()}, {"spans", mixed}, {"embeddingModel", "wespeaker-resnet34"}});
    ASSERT_TRUE(picked.ok) << picked.value;
    std::vector<int> speakers;
    for (const Json& e : picked.value) speakers.push_back(e["speaker"].get<int>());
    EXPECT_EQ(speakers, (std::vector<int>{0, 3}));

    const Answer empty =
        call("speaker_embeddings",
             {{"wavPath", audio.string()}, {"spans", Json::array()}, {"embeddingModel", "wespeaker-resnet34"}});
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.value, Json::array());
}

// A text with a NUL cannot reach the library: the job ends without a result and the family's job text answers.
TEST_F(EngineCommandsTest, AJobThatEndsWithoutAResultGivesTheJobFailureText) {
    const fs::path m = m_models.path();
    // These files are empty, which elsewhere gives the creation-failure text. The different text
    // expected here shows that the NUL stops the job before the recognizer is created.
    touch(m / std::string(engines::canary_folder), {"encoder.int8.onnx", "decoder.int8.onnx", "tokens.txt"});
    touch(m / std::string(engines::qwen3_folders[0]),
          {"conv_frontend.onnx", "encoder.int8.onnx", "decoder.int8.onnx", "tokenizer/"});
    const std::string audio = samples_file("jfk.wav");
    // The length is needed: without it the string would end at the NUL and hold just "d".
    const std::string with_nul("d\0e", 3);
    EXPECT_EQ(failure("transcribe_with_canary", {{"audioPath", audio}, {"srcLang", with_nul}}), "Canary task failed");
    EXPECT_EQ(failure("transcribe_with_qwen3",
                      {{"audioPath", audio}, {"options", {{"model_variant", "0.6b-int8"}, {"hotwords", with_nul}}}}),
              "Qwen3-ASR transcription task failed");
}

TEST_F(EngineCommandsTest, Qwen3FindsItsModelAndNamesWhatIsMissing) {
    const fs::path m = m_models.path();
    const std::string audio = samples_file("jfk.wav");
    // The variant's spelling matters in part: INT8 in capitals is refused, while 0.6B-int8 with
    // its capital B is accepted further down.
    EXPECT_EQ(failure("transcribe_with_qwen3", {{"audioPath", audio}, {"options", {{"model_variant", "0.6B-INT8"}}}}),
              "Unknown qwen3 variant: '0.6B-INT8'. Expected: 0.6b-int8");
    // Without options the default variant is used, and the message lists both folder names under
    // which it is looked for.
    EXPECT_EQ(failure("transcribe_with_qwen3", {{"audioPath", audio}}),
              fmt::format("Qwen3 model directory not found in {}. Expected one of: {}, {}. Please download the model.",
                          m.string(), engines::qwen3_folders[0], engines::qwen3_folders[1]));
    EXPECT_EQ(call("validate_qwen3_model", {{"modelVariant", "0.6b-int8"}}).value, Json(false));

    // The second of the two accepted names is used, below a subfolder, so both the alternative
    // name and the deeper search are covered.
    const fs::path folder = m / "downloads" / std::string(engines::qwen3_folders[1]);  // one level down
    touch(folder, {"conv_frontend.onnx", "encoder.int8.onnx", "decoder.int8.onnx"});
    EXPECT_EQ(
        failure("transcribe_with_qwen3", {{"audioPath", audio}, {"options", {{"model_variant", "0.6B-int8"}}}}),
        "Required Qwen3-ASR model file not found: tokenizer (expected at " + (folder / "tokenizer").string() + ")");
    // Validation answers false for the same gap that the transcription reports as an error, and
    // turns true as soon as the tokenizer is there.
    EXPECT_EQ(call("validate_qwen3_model", {{"modelVariant", "0.6B-int8"}}).value, Json(false));
    touch(folder, {"tokenizer/"});
    EXPECT_EQ(call("validate_qwen3_model", {{"modelVariant", "0.6B-int8"}}).value, Json(true));
    // The short form 0.6b is not a variant, so the answer is false although the model files are in
    // place.
    EXPECT_EQ(call("validate_qwen3_model", {{"modelVariant", "0.6b"}}).value, Json(false));
    // Validation looks at whether the files exist and not at what is in them: it has just answered
    // true for empty files that the library cannot load.
    EXPECT_EQ(failure("transcribe_with_qwen3", {{"audioPath", audio}}),
              "Failed to create Qwen3-ASR recognizer. Check model files and logs.");
}

}  // namespace
}  // namespace orlavinth::test
