// Long files on the in-process engines: the audio goes in windows that end in pauses, each followed by progress
// and a look at the cancel flag, against the real library and a tiny model that hears one "WORD" per sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/sync.hpp"
#include "engine_test_support.hpp"
#include "engines/model_folders.hpp"
#include "sherpa/sherpa_fixtures.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::test {
namespace {

namespace fs = std::filesystem;

// Bursts of a tone: `first` s of silence, then `count` times `sound` s of tone and `pause` s of silence.
std::vector<float> bursts(double first, int count, double sound, double pause) {
    std::vector<float> audio = silence(first);
    for (int i = 0; i < count; ++i) {
        append(audio, tone(440.0, 0.3, sound));
        append(audio, silence(pause));
    }
    return audio;
}

std::size_t words_in(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    std::size_t count = 0;
    for (std::size_t at = text.find("word"); at != std::string::npos; at = text.find("word", at + 4)) ++count;
    return count;
}

// Holds the first `engine:progress` until the test lets it go, so the job cannot run past it meanwhile.
class HoldingEvents : public RecordingEvents {
public:
    Result<void> emit(std::string_view name, const platform::Json& payload, platform::EventTarget target) override {
        Result<void> sent = RecordingEvents::emit(name, payload, target);
        if (name == "engine:progress") m_released.wait();
        return sent;
    }
    void release() { m_released.fire(); }

private:
    OneShotSignal m_released;
};

class LongFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        use_models_folder(m_models.path());
        ASSERT_TRUE(write_models(m_models.path(), {"wenet_ctc_bursts=" + std::string(engines::wenet_folder)}));
    }

    std::string audio_file(const std::vector<float>& samples) const {
        const fs::path file = m_work / "long.wav";
        write_wav(file, samples);
        return file.string();
    }

    TempDir m_models;
    TempDir m_work;
};

// Every sound is heard once: a window never ends inside one while a pause lies in its last ten seconds. A cut at
// every 30 s would split the sound that spans it and hear it twice.
TEST_F(LongFileTest, EverySoundIsHeardOnceAndProgressFollowsEachWindow) {
    const struct {
        const char* name;
        std::vector<float> audio;
        std::size_t sounds;
    } cases[] = {
        // Sounds of 0.4 s every 0.7 s, one across the 30 s and one across the 60 s mark.
        {"many short sounds", bursts(0.3, 106, 0.4, 0.3), 106},
        // One long sound, one pause at 25 s, another long sound.
        {"two long sounds",
         [] {
             std::vector<float> a = tone(440.0, 0.3, 25.0);
             append(a, silence(0.5));
             append(a, tone(440.0, 0.3, 24.0));
             append(a, silence(0.5));
             return a;
         }(),
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Invoker app;
        const Answer reply =
            app.call("transcribe_with_wenet_ctc", {{"audioPath", audio_file(c.audio)}, {"jobId", "job-1"}});
        ASSERT_TRUE(reply.ok) << reply.value;
        EXPECT_EQ(words_in(reply.value.get<std::string>()), c.sounds) << reply.value;

        const std::vector<Json> progress = app.events().payloads("engine:progress");
        ASSERT_GE(progress.size(), 2U) << "a file of more than one window";
        double last = 0.0;
        for (const Json& p : progress) {
            EXPECT_EQ(p["jobId"], "job-1");
            EXPECT_GT(p["progress"].get<double>(), last);
            last = p["progress"].get<double>();
        }
        EXPECT_EQ(last, 1.0);
        for (const auto& e : app.events().emitted("engine:progress"))
            EXPECT_EQ(e.target, platform::EventTarget::main_only);
    }
}

// A cancel is seen before the next window: between two, or before the first when it came before the job.
TEST_F(LongFileTest, ACancelEndsTheJobBeforeItsNextWindow) {
    const std::string audio = audio_file(bursts(0.3, 106, 0.4, 0.3));
    {
        HoldingEvents events;
        Invoker app(Invoker::Setup{.events = &events});
        std::future<Answer> reply =
            app.start("transcribe_with_wenet_ctc", Json{{"audioPath", audio}, {"jobId", "job-between"}});
        ASSERT_EQ(events.wait_for("engine:progress").size(), 1U);
        // Another job's id stops nothing.
        ASSERT_TRUE(app.call("cancel_transcription", {{"jobId", "job-other"}}).ok);
        ASSERT_TRUE(app.call("cancel_transcription", {{"jobId", "job-between"}}).ok);
        events.release();
        const Answer answer = Invoker::wait(reply);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value, Json("Transcription cancelled"));
        EXPECT_EQ(events.count("engine:progress"), 1U) << "no window after the cancel";
    }
    {
        Invoker app;
        ASSERT_TRUE(app.call("cancel_transcription", {{"jobId", "job-early"}}).ok);
        const Answer answer = app.call("transcribe_with_wenet_ctc", {{"audioPath", audio}, {"jobId", "job-early"}});
        EXPECT_EQ(answer.value, Json("Transcription cancelled"));
        EXPECT_EQ(app.events().count("engine:progress"), 0U);
        // The cancel was used up: the same id runs again.
        EXPECT_TRUE(app.call("transcribe_with_wenet_ctc", {{"audioPath", audio}, {"jobId", "job-early"}}).ok);
    }
}

}  // namespace
}  // namespace orlavinth::test
