// The real sherpa-onnx library, driven through our declarations and owners, on tiny generated models.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "engines/sherpa_handles.hpp"
#include "engines/sherpa_onnx.hpp"
#include "sherpa_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::test {
namespace {

// Returned by value so callers can keep it in a named local. The configs below hold only the
// c_str() pointer, so a temporary would leave them dangling before the create call.
std::string path_in(const TempDir& dir, const char* relative) {
    return (dir.path() / relative).string();
}

// Strips spaces only, at both ends: for " HELLO " first is 1 and the last non-space is 5, so 5 - 1
// + 1 = 5 characters are kept.
std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    // Empty or all-space text leaves here; substr(npos) would throw std::out_of_range.
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

TEST(SherpaVersion, LoadedLibraryIsThePinnedOne) {
    EXPECT_EQ(engines::sherpa_version(), "2.0.3");
    const Result<void> check = engines::check_sherpa_version();
    EXPECT_TRUE(check.ok()) << check.error().message();
}

TEST(SherpaVersion, AnyOtherVersionIsRefusedNamingBoth) {
    // Near misses matter most: "2.0.30" begins with the pinned version and "2.0" is a prefix of
    // it, so a prefix comparison in either direction would fail this test. The empty string covers
    // a library that reports no version.
    for (const char* found : {"1.13.4", "2.0.30", "2.0", ""}) {
        const Result<void> check = engines::check_sherpa_version(found);
        ASSERT_FALSE(check.ok()) << found;
        // The search includes the quotes, otherwise "2.0" would be found inside "2.0.3" and the
        // check would pass without the found version being named.
        EXPECT_NE(check.error().message().find('"' + std::string(found) + '"'), std::string::npos)
            << check.error().message();
        EXPECT_NE(check.error().message().find("\"2.0.3\""), std::string::npos) << check.error().message();
    }
}

TEST(SherpaCreate, MissingModelFilesGiveAnErrorInsteadOfAnObject) {
    TempDir dir;
    const std::string missing = path_in(dir, "missing.onnx");

    SherpaOnnxOfflineRecognizerConfig offline;
    offline.model_config.wenet_ctc.model = missing.c_str();
    offline.model_config.tokens = missing.c_str();
    EXPECT_FALSE(engines::sherpa_create_offline_recognizer(offline).ok());

    SherpaOnnxOnlineRecognizerConfig online;
    online.model_config.transducer = {missing.c_str(), missing.c_str(), missing.c_str()};
    online.model_config.tokens = missing.c_str();
    EXPECT_FALSE(engines::sherpa_create_online_recognizer(online).ok());

    SherpaOnnxOfflineSpeakerDiarizationConfig diarization;
    diarization.segmentation.pyannote.model = missing.c_str();
    diarization.embedding.model = missing.c_str();
    EXPECT_FALSE(engines::sherpa_create_offline_speaker_diarization(diarization).ok());

    SherpaOnnxSpeakerEmbeddingExtractorConfig extractor;
    extractor.model = missing.c_str();
    const Result<engines::SherpaSpeakerEmbeddingExtractor> r =
        engines::sherpa_create_speaker_embedding_extractor(extractor);
    // ASSERT, because error() is read on the next line and a successful result has no error to
    // read.
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "sherpa-onnx could not create the speaker embedding extractor");
}

TEST(SherpaOffline, WenetCtcModelDecodesWaveformsToItsToken) {
    TempDir dir;
    ASSERT_TRUE(write_sherpa_models(dir, {"wenet_ctc"}));
    const std::string model = path_in(dir, "wenet_ctc/model.onnx");
    const std::string tokens = path_in(dir, "wenet_ctc/tokens.txt");

    SherpaOnnxOfflineRecognizerConfig config;
    config.feat_config = {k_sample_rate, 80};
    // The config borrows these characters, so model and tokens must stay alive and unmodified
    // until the create call has returned.
    config.model_config.wenet_ctc.model = model.c_str();
    config.model_config.tokens = tokens.c_str();
    config.model_config.num_threads = 1;
    config.model_config.provider = "cpu";
    config.decoding_method = "greedy_search";
    // Not const, since the recognizer is moved out of it below.
    Result<engines::SherpaOfflineRecognizer> created = engines::sherpa_create_offline_recognizer(config);
    ASSERT_TRUE(created.ok()) << created.error().message();
    // The owner moves; the moved-from one no longer frees the recognizer.
    const engines::SherpaOfflineRecognizer recognizer = std::move(created).value();
    ASSERT_TRUE(recognizer);

    // Several streams of one recognizer, at different lengths.
    for (const double seconds : {0.3, 1.0, 2.5}) {
        Result<engines::SherpaOfflineStream> stream = engines::sherpa_create_offline_stream(recognizer);
        ASSERT_TRUE(stream.ok());
        // The lengths come to 4800, 16000 and 40000 samples. Each pass makes a new stream, so no
        // audio carries over from the previous one.
        ASSERT_TRUE(engines::sherpa_accept_waveform(*stream, k_sample_rate, tone(440.0, 0.3, seconds)).ok());
        // The raw call reports no status here, so a failed decode can only show up as wrong text
        // below. It has to run after the waveform is accepted and before the result is fetched.
        SherpaOnnxDecodeOfflineStream(recognizer.get(), stream->get());
        const engines::SherpaOfflineRecognizerResult result = engines::sherpa_result(*stream);
        EXPECT_EQ(engines::sherpa_result_text(result), "<|en|>HELLO") << seconds << " s";
    }
}

// One entry in the log of what the stream did. A single block can add two entries, a text change
// followed by an endpoint, both with the same time.
struct StreamEvent {
    double at_seconds;  // audio fed so far
    std::string text;
    bool endpoint;
};

TEST(SherpaOnline, TransducerGivesPartialTextThenAnEndpointAndStartsAfreshAfterReset) {
    TempDir dir;
    ASSERT_TRUE(write_sherpa_models(dir, {"lstm_transducer"}));
    const std::string encoder = path_in(dir, "lstm_transducer/encoder.onnx");
    const std::string decoder = path_in(dir, "lstm_transducer/decoder.onnx");
    const std::string joiner = path_in(dir, "lstm_transducer/joiner.onnx");
    const std::string tokens = path_in(dir, "lstm_transducer/tokens.txt");

    SherpaOnnxOnlineRecognizerConfig config;
    config.feat_config = {k_sample_rate, 80};
    config.model_config.transducer = {encoder.c_str(), decoder.c_str(), joiner.c_str()};
    config.model_config.tokens = tokens.c_str();
    config.model_config.num_threads = 1;
    config.model_config.provider = "cpu";
    config.decoding_method = "greedy_search";
    config.enable_endpoint = 1;
    // Only rule 2 can fire on this signal: 2.4 s is longer than either 1.2 s quiet stretch, and 20
    // s is longer than the whole 3.9 s of audio. Lengthening the audio or the gaps can bring the
    // other rules into play and change the endpoint count.
    config.rule1_min_trailing_silence = 2.4F;
    config.rule2_min_trailing_silence = 0.5F;
    config.rule3_min_utterance_length = 20.0F;
    Result<engines::SherpaOnlineRecognizer> recognizer = engines::sherpa_create_online_recognizer(config);
    ASSERT_TRUE(recognizer.ok()) << recognizer.error().message();
    Result<engines::SherpaOnlineStream> stream = engines::sherpa_create_online_stream(*recognizer);
    ASSERT_TRUE(stream.ok());

    // Two sounds, each followed by more quiet than rule 2 needs.
    std::vector<float> audio = silence(0.3);
    append(audio, tone(440.0, 0.5, 0.6));  // 0.3 - 0.9 s
    append(audio, silence(1.2));
    append(audio, tone(660.0, 0.5, 0.6));  // 2.1 - 2.7 s
    append(audio, silence(1.2));

    // Fed in 100 ms blocks as a microphone would; each change of text and each endpoint is recorded.
    std::vector<StreamEvent> events;
    std::string last_text;
    // 16000 / 10 = 1600 samples, so the 62400 samples built above make exactly 39 blocks.
    const std::size_t block = k_sample_rate / 10;
    for (std::size_t at = 0; at < audio.size(); at += block) {
        // The min keeps a shorter last block inside the buffer if the signal lengths change;
        // subspan past the end is undefined behaviour.
        const std::span<const float> chunk =
            std::span<const float>(audio).subspan(at, std::min(block, audio.size() - at));
        ASSERT_TRUE(engines::sherpa_accept_waveform(*stream, k_sample_rate, chunk).ok());
        // A block may complete no decoding step or several, so readiness is asked again before
        // each decode and the stream is drained before its text is read.
        while (SherpaOnnxIsOnlineStreamReady(recognizer->get(), stream->get()) == 1) {
            SherpaOnnxDecodeOnlineStream(recognizer->get(), stream->get());
        }
        // Time at the end of the block, so the first one counts as 0.1 s. Event times are
        // therefore rounded up to whole blocks.
        const double fed = static_cast<double>(at + chunk.size()) / k_sample_rate;
        // Copied into a string at once, because the result object is a temporary that is destroyed
        // at the end of this statement.
        const std::string text(engines::sherpa_result_text(engines::sherpa_result(*recognizer, *stream)));
        if (text != last_text) events.push_back({fed, text, false});
        last_text = text;
        // Checked after the text comparison, so a text change is logged ahead of the endpoint that
        // closes it. The event must also be pushed before the reset, which clears the text.
        if (SherpaOnnxOnlineStreamIsEndpoint(recognizer->get(), stream->get()) == 1) {
            events.push_back({fed, text, true});
            SherpaOnnxOnlineStreamReset(recognizer->get(), stream->get());
            // Read back after the reset so that the second "HELLO" counts as a change from "" and
            // not as a repeat of the first.
            last_text = std::string(engines::sherpa_result_text(engines::sherpa_result(*recognizer, *stream)));
            EXPECT_EQ(last_text, "") << "text survived the reset at " << fed << " s";
        }
    }
    // Nothing is decoded after this, so both endpoints must have come from trailing quiet, not
    // from the end of the input.
    SherpaOnnxOnlineStreamInputFinished(stream->get());

    std::vector<StreamEvent> endpoints;
    for (const StreamEvent& e : events) {
        if (e.endpoint) endpoints.push_back(e);
    }
    ASSERT_EQ(endpoints.size(), 2U);
    // Partial text appears while the first sound is still being fed, before any endpoint.
    ASSERT_FALSE(events.empty());
    EXPECT_FALSE(events.front().endpoint);
    EXPECT_EQ(trimmed(events.front().text), "HELLO");
    // The limit is the end of the sound plus 0.3 s of allowance for delay: 1.2 s, still below the
    // 1.4 s at which the first endpoint becomes acceptable.
    EXPECT_LT(events.front().at_seconds, 0.9 + 0.3);
    // Each endpoint follows the end of its sound by at least the trailing quiet rule 2 asks for,
    // and closes an utterance holding that sound only.
    EXPECT_GE(endpoints[0].at_seconds, 0.9 + 0.5);
    // Must close before the second sound starts, or the two would share an utterance.
    EXPECT_LT(endpoints[0].at_seconds, 2.1);
    EXPECT_EQ(trimmed(endpoints[0].text), "HELLO");
    EXPECT_GE(endpoints[1].at_seconds, 2.7 + 0.5);
    EXPECT_EQ(trimmed(endpoints[1].text), "HELLO");
}

// Dot product over the product of the lengths, summed in double because the initial value is 0.0.
// Both spans must have the same size, since b is read for a.size() elements. An all-zero vector
// gives NaN, which fails either comparison in the test below.
double cosine(std::span<const float> a, std::span<const float> b) {
    const double ab = std::inner_product(a.begin(), a.end(), b.begin(), 0.0);
    const double aa = std::inner_product(a.begin(), a.end(), a.begin(), 0.0);
    const double bb = std::inner_product(b.begin(), b.end(), b.begin(), 0.0);
    return ab / std::sqrt(aa * bb);
}

TEST(SherpaSpeakers, EmbeddingsOfTheSameVoiceAreCloserThanOfDifferentVoices) {
    TempDir dir;
    ASSERT_TRUE(write_sherpa_models(dir, {"wespeaker_embedding"}));
    const std::string model = path_in(dir, "wespeaker_embedding/model.onnx");

    SherpaOnnxSpeakerEmbeddingExtractorConfig config;
    config.model = model.c_str();
    config.num_threads = 1;
    config.provider = "cpu";
    Result<engines::SherpaSpeakerEmbeddingExtractor> extractor =
        engines::sherpa_create_speaker_embedding_extractor(config);
    ASSERT_TRUE(extractor.ok()) << extractor.error().message();
    ASSERT_EQ(SherpaOnnxSpeakerEmbeddingExtractorDim(extractor->get()), 16);

    // Uses EXPECT throughout because ASSERT needs a function returning void. A failed computation
    // yields an empty vector, which the size checks after the calls catch before cosine runs.
    auto embed = [&](const std::vector<float>& samples) {
        Result<engines::SherpaOnlineStream> stream = engines::sherpa_create_embedding_stream(*extractor);
        EXPECT_TRUE(stream.ok());
        // Not ready before any audio has arrived; the same query must give 1 once the input is
        // marked finished.
        EXPECT_EQ(SherpaOnnxSpeakerEmbeddingExtractorIsReady(extractor->get(), stream->get()), 0);
        EXPECT_TRUE(engines::sherpa_accept_waveform(*stream, k_sample_rate, samples).ok());
        SherpaOnnxOnlineStreamInputFinished(stream->get());
        EXPECT_EQ(SherpaOnnxSpeakerEmbeddingExtractorIsReady(extractor->get(), stream->get()), 1);
        Result<engines::SherpaSpeakerEmbedding> embedding = engines::sherpa_compute_embedding(*extractor, *stream);
        EXPECT_TRUE(embedding.ok());
        // Copied out, as the embedding owner is destroyed when the lambda returns.
        return embedding.ok() ? std::vector<float>(embedding->items().begin(), embedding->items().end())
                              : std::vector<float>();
    };
    const std::vector<float> low = embed(tone(300.0, 0.3, 1.0));
    // Pitch, loudness and length all differ slightly from the first sample, so closeness can't
    // come from identical input. The high tone keeps the first one's amplitude and length and
    // changes only the frequency.
    const std::vector<float> low_again = embed(tone(310.0, 0.1, 1.5));
    const std::vector<float> high = embed(tone(2000.0, 0.3, 1.0));
    ASSERT_EQ(low.size(), 16U);
    ASSERT_EQ(low_again.size(), 16U);
    ASSERT_EQ(high.size(), 16U);
    EXPECT_GT(cosine(low, low_again), 0.9);
    EXPECT_LT(cosine(low, high), 0.5);
}

TEST(SherpaSpeakers, DiarizationSplitsTwoVoicesIntoSegmentsSortedByStart) {
    TempDir dir;
    ASSERT_TRUE(write_sherpa_models(dir, {"pyannote_segmentation", "wespeaker_embedding"}));
    const std::string segmentation = path_in(dir, "pyannote_segmentation/model.onnx");
    const std::string embedding = path_in(dir, "wespeaker_embedding/model.onnx");

    SherpaOnnxOfflineSpeakerDiarizationConfig config;
    config.segmentation.pyannote.model = segmentation.c_str();
    config.segmentation.num_threads = 1;
    config.segmentation.provider = "cpu";
    config.embedding.model = embedding.c_str();
    config.embedding.num_threads = 1;
    config.embedding.provider = "cpu";
    config.clustering.num_clusters = 2;
    // Both limits are below the shortest turn (1.0 s) and the shortest gap (0.5 s), so no turn is
    // dropped and no gap is bridged.
    config.min_duration_on = 0.2F;
    config.min_duration_off = 0.3F;
    Result<engines::SherpaOfflineSpeakerDiarization> diarization =
        engines::sherpa_create_offline_speaker_diarization(config);
    ASSERT_TRUE(diarization.ok()) << diarization.error().message();
    // sherpa_diarize takes samples without a rate, so the model's rate has to match the one the
    // tones are generated at.
    ASSERT_EQ(SherpaOnnxOfflineSpeakerDiarizationGetSampleRate(diarization->get()), k_sample_rate);

    // A soft low voice, a loud high one, the soft low one again.
    struct Turn {
        double start;
        double end;
    };
    // Expected times in seconds, which must be kept in step with the audio below: 0.5 s of silence
    // and a 1.5 s tone give 0.5 to 2.0, and so on.
    const Turn turns[] = {{0.5, 2.0}, {2.5, 4.0}, {4.5, 5.5}};
    std::vector<float> audio = silence(0.5);
    append(audio, tone(300.0, 0.1, 1.5));
    append(audio, silence(0.5));
    append(audio, tone(2000.0, 0.5, 1.5));
    append(audio, silence(0.5));
    append(audio, tone(300.0, 0.1, 1.0));
    append(audio, silence(0.5));

    Result<engines::SherpaOfflineSpeakerDiarizationResult> result = engines::sherpa_diarize(*diarization, audio);
    ASSERT_TRUE(result.ok()) << result.error().message();
    const engines::SherpaDiarizationSegments segments = engines::sherpa_segments_by_start_time(*result);
    // ASSERT guards the indexing of turns and s below.
    ASSERT_EQ(segments.size(), 3U);
    const std::span<const SherpaOnnxOfflineSpeakerDiarizationSegment> s = segments.items();
    for (std::size_t i = 0; i < s.size(); ++i) {
        EXPECT_NEAR(s[i].start, turns[i].start, 0.2) << "segment " << i;
        EXPECT_NEAR(s[i].end, turns[i].end, 0.2) << "segment " << i;
    }
    // Cluster numbers are arbitrary, so the test compares speakers with each other and doesn't
    // expect a particular number for the first voice.
    EXPECT_EQ(s[0].speaker, s[2].speaker);
    EXPECT_NE(s[0].speaker, s[1].speaker);
    for (const auto& seg : s) {
        EXPECT_TRUE(seg.speaker == 0 || seg.speaker == 1) << seg.speaker;
    }
}

}  // namespace
}  // namespace orlavinth::test
