// The recognisers live transcription builds and caches, against the real library and tiny models.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine_test_support.hpp"
#include "engines/engine_guard.hpp"
#include "engines/live_recognizers.hpp"
#include "engines/model_folders.hpp"
#include "engines/streaming_recognizer.hpp"
#include "sherpa/sherpa_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::test {
namespace {

namespace fs = std::filesystem;

// Builds real recognisers from tiny generated models in temporary folders and checks the text they
// give, or the exact error text when nothing can be built. The streaming test drives one stream in
// a fixed order: feed a block, read the text, ask for an endpoint, reset if there is one, and
// finish after the last block. Each change of text and each endpoint becomes a StreamEvent, and
// the checks run on that list afterwards. The offline tests hand whole chunks to one recogniser
// instead. The version test overrides a setting that outlives the call, so it has to put it back.
struct StreamEvent {
    double at_seconds;  // audio fed so far
    std::string text;
    bool endpoint;
};

TEST(StreamingBuilder, AStreamGivesPartialTextThenAnEndpointAndStartsAfresh) {
    TempDir models;
    ASSERT_TRUE(write_models(models.path(), {"lstm_transducer=streaming-zipformer"}));
    Result<std::shared_ptr<engines::StreamingRecognizer>> built =
        engines::build_streaming_recognizer(models / "streaming-zipformer", "cpu", "streaming zipformer");
    ASSERT_TRUE(built.ok()) << built.error().message();
    const std::shared_ptr<engines::StreamingRecognizer> recognizer = std::move(built).value();
    Result<engines::SherpaOnlineStream> stream = recognizer->create_stream();
    ASSERT_TRUE(stream.ok());

    // Two sounds, each followed by more quiet than the 1.2 s the endpoint rule after speech asks for.
    std::vector<float> audio = silence(0.3);
    append(audio, tone(440.0, 0.5, 0.6));  // 0.3 - 0.9 s
    append(audio, silence(2.0));
    append(audio, tone(660.0, 0.5, 0.6));  // 2.9 - 3.5 s
    append(audio, silence(2.0));

    std::vector<StreamEvent> events;
    std::string last_text;
    // The audio lasts 5.5 s in total, so the loop makes about 55 rounds.
    const std::size_t block = k_sample_rate / 10;  // 100 ms, as a microphone delivers
    for (std::size_t at = 0; at < audio.size(); at += block) {
        // The last block may be short. Without the min, subspan would reach past the end of the
        // audio, which is undefined.
        const auto chunk = std::span<const float>(audio).subspan(at, std::min(block, audio.size() - at));
        ASSERT_TRUE(recognizer->accept_and_decode(*stream, k_sample_rate, chunk).ok());
        // Counts the block just fed, so the first round stands at 0.1 s, not 0.
        const double fed = static_cast<double>(at + chunk.size()) / k_sample_rate;
        const std::string text = recognizer->text(*stream);
        // Unchanged text adds no event. When the text changes in the same block as an endpoint,
        // the partial event comes first.
        if (text != last_text) events.push_back({fed, text, false});
        last_text = text;
        if (recognizer->is_endpoint(*stream)) {
            events.push_back({fed, text, true});
            recognizer->reset(*stream);
            // Taking the text after the reset as the new baseline lets the second "Hello" count as
            // a change again.
            last_text = recognizer->text(*stream);
            EXPECT_EQ(last_text, "") << "text survived the reset at " << fed << " s";
        }
    }
    recognizer->finish(*stream);

    ASSERT_FALSE(events.empty());
    // Partial text, already cleaned ("HELLO " from the model), while the first sound is still being fed.
    EXPECT_FALSE(events.front().endpoint);
    EXPECT_EQ(events.front().text, "Hello");
    // Allows text to lag 0.3 s behind the end of the sound; 1.2 s is still well before the
    // earliest endpoint at 2.1 s.
    EXPECT_LT(events.front().at_seconds, 0.9 + 0.3);
    std::vector<StreamEvent> endpoints;
    std::copy_if(events.begin(), events.end(), std::back_inserter(endpoints), [](const auto& e) { return e.endpoint; });
    ASSERT_EQ(endpoints.size(), 2U);
    // The first endpoint must fall between 2.1 s and 2.9 s, before the second sound starts. The
    // second can come from 4.7 s on and needs no upper bound, as the audio ends at 5.5 s.
    EXPECT_GE(endpoints[0].at_seconds, 0.9 + 1.2);
    EXPECT_LT(endpoints[0].at_seconds, 2.9);
    EXPECT_EQ(endpoints[0].text, "Hello");
    EXPECT_GE(endpoints[1].at_seconds, 3.5 + 1.2);
    EXPECT_EQ(endpoints[1].text, "Hello");
}

TEST(StreamingBuilder, MissingPartsAreNamed) {
    TempDir models;
    const fs::path folder = models / "streaming-nemotron";
    const std::string label = "streaming Nemotron";
    // Builds anew on each call, so it sees the folder as it is then. An unexpected success returns
    // "built" and fails the comparison, rather than asking a good result for its error.
    const auto message = [&] {
        Result<std::shared_ptr<engines::StreamingRecognizer>> built =
            engines::build_streaming_recognizer(folder, "cpu", label);
        return built.ok() ? std::string("built") : built.error().message();
    };
    EXPECT_EQ(message(),
              "streaming Nemotron model folder not found: " + folder.string() + ". Please download the model first.");
    // The joiner and tokens.txt are both missing here, and the joiner is the one reported.
    touch(folder, {"encoder-epoch-99.onnx", "decoder-epoch-99.onnx"});
    EXPECT_EQ(message(), "No 'joiner*.onnx' model file found in " + folder.string());
    // The int8 name also fits 'joiner*.onnx', so the complaint moves on to tokens.txt.
    touch(folder, {"joiner-epoch-99.int8.onnx"});
    EXPECT_EQ(message(), "streaming Nemotron tokens.txt not found at " + (folder / "tokens.txt").string());
    // Every expected name now exists, so the error comes from creating the recogniser, not from
    // looking for files.
    touch(folder, {"tokens.txt"});
    EXPECT_EQ(message(), "Failed to create streaming Nemotron recognizer (check model files and logs)");
}

TEST(LiveOfflineBuilder, BuildsTheEnginesRecogniserAndDecodesChunks) {
    TempDir models;
    ASSERT_TRUE(write_models(models.path(), {"wenet_ctc=" + std::string(engines::wenet_folder)}));
    Result<std::shared_ptr<engines::LiveOfflineRecognizer>> built =
        engines::build_live_offline_recognizer(models.path(), "wenet", std::nullopt);
    ASSERT_TRUE(built.ok()) << built.error().message();
    // One recogniser, many chunks: the cache reuses it across chunks and sessions.
    for (const double seconds : {0.5, 1.5}) {
        // The second chunk must give "Hello" alone: text left over from the first would show up
        // here.
        const Result<std::string> text = (*built)->decode(k_sample_rate, tone(440.0, 0.3, seconds));
        ASSERT_TRUE(text.ok()) << text.error().message();
        EXPECT_EQ(*text, "Hello");
    }
}

TEST(LiveOfflineBuilder, UnloadableModelsGiveTheEnginesCreationText) {
    TempDir models;
    const fs::path wenet = models / std::string(engines::wenet_folder);
    const auto message = [&] {
        Result<std::shared_ptr<engines::LiveOfflineRecognizer>> built =
            engines::build_live_offline_recognizer(models.path(), "wenet", "any");
        return built.ok() ? std::string("built") : built.error().message();
    };
    touch(wenet, {"model.onnx", "tokens.txt"});
    EXPECT_EQ(message(), "Failed to create WeNet recognizer (check model files and logs)") << "empty files";
    // Clears the empty files so that the next case depends on the generated model alone.
    fs::remove_all(wenet);
    ASSERT_TRUE(write_models(models.path(), {"wenet_ctc_no_metadata=" + std::string(engines::wenet_folder)}));
    EXPECT_EQ(message(), "Failed to create WeNet recognizer (check model files and logs)") << "a file that ends the "
                                                                                              "library's process";
}

TEST(LiveBuilders, AnotherLibraryVersionBuildsNothing) {
    TempDir models;
    ASSERT_TRUE(write_models(
        models.path(), {"wenet_ctc=" + std::string(engines::wenet_folder), "lstm_transducer=streaming-zipformer"}));
    // A destructor, because a failed ASSERT leaves the test early. An override left in place would
    // make later builds in this process fail too.
    struct Restore {
        ~Restore() { engines::override_library_version_for_tests(std::nullopt); }
    } restore;
    engines::override_library_version_for_tests("2.1.0");
    const std::string expected = R"(sherpa-onnx library is version "2.1.0" but this build expects "2.0.3")";
    const auto offline = engines::build_live_offline_recognizer(models.path(), "wenet", std::nullopt);
    ASSERT_FALSE(offline.ok());
    EXPECT_EQ(offline.error().message(), expected);
    const auto streaming =
        engines::build_streaming_recognizer(models / "streaming-zipformer", "cpu", "streaming zipformer");
    ASSERT_FALSE(streaming.ok());
    EXPECT_EQ(streaming.error().message(), expected);
}

}  // namespace
}  // namespace orlavinth::test
