// The `transcribe` flow against a scripted sidecar: what the main window receives and in which order, the reply,
// errors of every origin, a stream that breaks off, a sidecar that has died, and both ways of aborting.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "sidecar_client/file_transcription.hpp"
#include "sidecar_client/sidecar_state.hpp"
#include "sidecar_client/transcription_abort.hpp"
#include "sidecar_fixtures.hpp"

namespace orlavinth::test {
namespace {

using nlohmann::json;

// Returns dumped text, not a JSON object, because scripts in these tests carry ordinary sidecar
// events as strings, while entries such as `split`, `raw`, `hold` and `break` are objects. It
// takes an int, so the test that needs a fraction such as 1.5 builds its event by hand.
std::string progress(int p) {
    return json{{"type", "progress"}, {"progress", p}}.dump();
}
// Takes seconds, as the sidecar sends them. The tests expect hundredths of a second on the way
// out, so `segment(1.0, 1.5, "first")` comes back as start 100 and stop 150.
std::string segment(double start, double end, const std::string& text) {
    return json{{"type", "segment"}, {"start", start}, {"end", end}, {"text", text}}.dump();
}
std::string result(const std::string& text) {
    return json{{"type", "result"}, {"text", text}}.dump();
}

class TranscribeFlowTest : public ::testing::Test {
protected:
    // Starts the fake with this transcription script and puts it into the sidecar state.
    void start_sidecar(const json& script) {
        // The script has to be configured before the spawn on the next line, so that the new
        // process answers from it.
        m_fake.configure({{"transcribe", script}});
        auto process = m_fake.spawn();
        ASSERT_TRUE(process.ok()) << process.error().chain();
        // The guard returned by `lock()` lasts only until the end of this statement, so the state
        // is free again when `transcribe_file` needs it.
        m_app.nolt_state->lock()->process = std::move(*process);
    }

    // Sets nothing but the path, so a test that adds a field knows every other option still has
    // its default.
    sidecar_client::TranscribeOptions options() const {
        sidecar_client::TranscribeOptions o;
        o.path = m_audio.string();
        return o;
    }

    CodedResult transcribe(const sidecar_client::TranscribeOptions& o) {
        return sidecar_client::transcribe_file(m_app.app, *m_app.nolt_state, o);
    }
    CodedResult transcribe() { return transcribe(options()); }

    void SetUp() override {
        m_audio = m_fake.folder() / "talk.wav";
        // The path must name an existing regular file, or the call is refused before it reaches
        // the sidecar. The content is only a placeholder, since the scripted sidecar decides what
        // is "heard". The temporary stream closes at the end of the statement, which puts the
        // bytes on disk before a test reads them.
        std::ofstream(m_audio) << "RIFF....WAVE";
    }

    FakeSidecar m_fake;
    TestApp m_app;
    std::filesystem::path m_audio;
};

TEST_F(TranscribeFlowTest, RelaysProgressAndSegmentsToTheMainWindowInOrderAndRepliesThem) {
    start_sidecar({progress(10), segment(0.0, 2.5, "Hello there."), progress(100), result("Hello there.")});
    const CodedResult reply = transcribe();
    ASSERT_TRUE(reply.ok()) << reply.error().message;

    // Each progress event reaches the window twice: first with a decimal, as in 10.0, then as the
    // plain number. Two progress events and one segment therefore make five entries, and the
    // result event adds none.
    EXPECT_EQ(seen_by_main(m_app.bus), (std::vector<std::string>{
                                           "transcribe_progress 10.0",
                                           "transcribe_progress 10",
                                           R"(new_segment {"start":0,"stop":250,"text":"Hello there."})",
                                           "transcribe_progress 100.0",
                                           "transcribe_progress 100",
                                       }));
    // Indices 0 and 1 are the pair that `progress(10)` caused, and index 2 is the segment.
    const auto emitted = m_app.bus.emitted();
    EXPECT_EQ(emitted[0].target, platform::EventTarget::all_windows);  // through the task-bar helper
    EXPECT_EQ(emitted[1].target, platform::EventTarget::main_only);
    EXPECT_EQ(emitted[2].target, platform::EventTarget::main_only);

    const json value = reply.value();
    // `nlohmann::json` keeps object keys sorted, so this holds only while the reply has no key
    // that sorts before `processing_time_sec`.
    EXPECT_EQ(value.begin().key(), "processing_time_sec");
    EXPECT_GE(value["processing_time_sec"].get<double>(), 0.0);
    EXPECT_EQ(value["segments"], json::parse(R"([{"start":0,"stop":250,"text":"Hello there."}])"));
    EXPECT_TRUE(m_app.taskbar->cleared());
    // The abort listener belongs to one call. If it stayed registered after the reply, listeners
    // would pile up with each transcription.
    EXPECT_EQ(m_app.bus.listener_count("abort_transcribe"), 0U);
}

TEST_F(TranscribeFlowTest, ReadsOnPastUnreadableLinesLinesCutInTwoAndTheResult) {
    // Each entry tests one kind of disturbance: text that is not JSON, a segment line delivered in
    // pieces, a fractional progress value, and events that follow the result. None of them may end
    // the call or lose a segment.
    start_sidecar({"not json", json{{"split", segment(1.0, 1.5, "first")}},
                   json{{"type", "progress"}, {"progress", 1.5}}.dump(), result("first"), segment(1.5, 2.0, "late"),
                   json{{"raw", result("again")}}});
    const CodedResult reply = transcribe();
    ASSERT_TRUE(reply.ok()) << reply.error().message;
    // "late" was sent after the first result and is still in the reply, so a result marks the
    // stream as complete but does not stop the reading.
    EXPECT_EQ(reply.value()["segments"],
              json::parse(R"([{"start":100,"stop":150,"text":"first"},{"start":150,"stop":200,"text":"late"}])"));
}

TEST_F(TranscribeFlowTest, AnErrorEventEndsTheCallWithItsCodeAfterTheSegmentsWereShown) {
    // The second case has no code. The message must still come through, with `internal_error`
    // filled in as the code.
    const std::pair<json, CommandError> cases[] = {
        {json{{"type", "error"}, {"code", "transcription_failed"}, {"message", "Transcription failed: out of memory"}},
         {"transcription_failed", "Transcription failed: out of memory"}},
        {json{{"type", "error"}, {"message", "no code"}}, {"internal_error", "no code"}},
    };
    for (const auto& [event, expected] : cases) {
        // Each case gets its own application and sidecar, so event counts and the task-bar state
        // start from nothing and cannot carry over.
        TestApp app;
        FakeSidecar fake(json{{"transcribe", {progress(30), segment(0, 1, "a"), segment(1, 2, "b"), event.dump()}}});
        auto process = fake.spawn();
        ASSERT_TRUE(process.ok());
        app.nolt_state->lock()->process = std::move(*process);
        sidecar_client::TranscribeOptions o = options();
        const CodedResult reply = sidecar_client::transcribe_file(app.app, *app.nolt_state, o);
        ASSERT_FALSE(reply.ok());
        EXPECT_EQ(reply.error().code, expected.code);
        EXPECT_EQ(reply.error().message, expected.message);
        std::size_t segments = 0;
        // Counts by name instead of position, because `progress(30)` puts events of its own ahead
        // of the segments.
        for (const auto& e : app.bus.emitted()) segments += e.name == "new_segment" ? 1U : 0U;
        EXPECT_EQ(segments, 2U);
        EXPECT_TRUE(app.taskbar->cleared());
        EXPECT_EQ(app.bus.listener_count("abort_transcribe"), 0U);
    }
}

TEST_F(TranscribeFlowTest, AStreamWithoutItsResultIsAFailureNotATruncatedSuccess) {
    // What the three scripts share is that neither a result nor an error event arrives. That
    // absence decides the outcome, however the connection ended and whether or not segments came
    // first.
    const json scripts[] = {
        {progress(10), segment(0, 1, "a"), json{{"break", true}}},  // the connection drops
        {progress(10), segment(0, 1, "a")},                         // the body ends cleanly
        json::array(),                                              // nothing at all
    };
    for (const json& script : scripts) {
        TestApp app;
        FakeSidecar fake(json{{"transcribe", script}});
        auto process = fake.spawn();
        ASSERT_TRUE(process.ok());
        app.nolt_state->lock()->process = std::move(*process);
        const CodedResult reply = sidecar_client::transcribe_file(app.app, *app.nolt_state, options());
        // The script is printed on failure because the loop would otherwise not show which ending
        // was taken for a success.
        ASSERT_FALSE(reply.ok()) << script.dump();
        EXPECT_EQ(reply.error().code, "internal_error");
        EXPECT_EQ(reply.error().message, "Transcription ended unexpectedly");
        EXPECT_TRUE(app.taskbar->cleared());
    }
}

TEST_F(TranscribeFlowTest, AnErrorAnswerIsPassedOnAsTheSidecarPutIt) {
    // These answers replace the stream with a plain HTTP status and body. Code and message are
    // taken from the `error` object, a missing code becomes `internal_error`, and a body that is
    // not JSON is quoted after a fixed prefix, so "oops" gives "nolt transcribe failed: oops".
    const std::pair<json, CommandError> cases[] = {
        {{{"status", 409},
          {"body", R"({"error":{"code":"no_model","message":"No model is loaded. Please load model first."}})"}},
         {"no_model", "No model is loaded. Please load model first."}},
        {{{"status", 400}, {"body", R"({"error":{"message":"missing file part","hint":1}})"}},
         {"internal_error", "missing file part"}},
        {{{"status", 500}, {"body", "oops"}}, {"internal_error", "nolt transcribe failed: oops"}},
    };
    for (const auto& [answer, expected] : cases) {
        TestApp app;
        FakeSidecar fake(json{{"transcribe", {answer}}});
        auto process = fake.spawn();
        ASSERT_TRUE(process.ok());
        app.nolt_state->lock()->process = std::move(*process);
        const CodedResult reply = sidecar_client::transcribe_file(app.app, *app.nolt_state, options());
        ASSERT_FALSE(reply.ok());
        EXPECT_EQ(reply.error().code, expected.code);
        EXPECT_EQ(reply.error().message, expected.message);
        // A refused request never became a stream, so not even a task-bar event may have gone out.
        EXPECT_TRUE(app.bus.emitted().empty());
    }
}

TEST_F(TranscribeFlowTest, SendsTheFileAndTheSetOptionsAsFormFields) {
    // An empty text is still a result, so this one event is enough for the call to succeed.
    start_sidecar({result("")});
    sidecar_client::TranscribeOptions o = options();
    o.lang = "en";
    o.beam_size = 5;
    o.init_prompt = "Orla";
    // An option set to false must leave no trace: the expected line below has no field for it,
    // just as it has none for options that were never set.
    o.translate = false;
    ASSERT_TRUE(transcribe(o).ok());
    // The sidecar is a separate process, so its log entry is waited for instead of being assumed
    // present once the reply is in.
    ASSERT_TRUE(m_fake.wait_for_log("transcribe"));
    // Without this flag the loop would pass when no line matched, having compared nothing.
    bool found = false;
    for (const auto& line : m_fake.log()) {
        if (!line.starts_with("transcribe")) continue;
        found = true;
        // The upload carries only the file name, not the folder it lies in, and `stream=true` is
        // sent although no option asks for it. `lang` and `init_prompt` travel as `language` and
        // `prompt`.
        EXPECT_EQ(line,
                  "transcribe file:talk.wav:application/octet-stream stream=true language=en prompt=Orla "
                  "beam_size=5");
    }
    EXPECT_TRUE(found);
}

TEST_F(TranscribeFlowTest, RefusesBeforeTouchingTheSidecar) {
    sidecar_client::TranscribeOptions missing = options();
    missing.path = (m_fake.folder() / "nothing.wav").string();
    sidecar_client::TranscribeOptions folder = options();
    folder.path = m_fake.folder().string();
    // No sidecar is started in this test, so all three calls could have ended in `no_model`. That
    // the first two report the path instead shows that the path is checked first.
    const std::pair<sidecar_client::TranscribeOptions, CommandError> cases[] = {
        {missing, {"invalid_request", "Audio file not found: " + missing.path}},
        {folder, {"invalid_request", "Path is not a file: " + folder.path}},
        {options(), {"no_model", "Please load model first"}},
    };
    for (const auto& [o, expected] : cases) {
        const CodedResult reply = transcribe(o);
        ASSERT_FALSE(reply.ok());
        EXPECT_EQ(reply.error().code, expected.code);
        EXPECT_EQ(reply.error().message, expected.message);
    }
}

// A sidecar that has died is started again with the model and GPU choice it had, and the transcription goes to the
// new one; when it cannot be started, the reply says so.
TEST_F(TranscribeFlowTest, ASidecarThatDiedIsStartedAgainWithItsModel) {
    // Configured up front because `m_fake.starter()` launches the processes here, and both the
    // first sidecar and its replacement have to find the script.
    m_fake.configure({{"transcribe", {progress(100), result("again")}}});
    // The second member receives the waiting times and returns at once, so waits requested through
    // it cost the test no time.
    sidecar_client::SidecarDeps deps{m_fake.starter(), [](std::chrono::milliseconds) {}};
    ASSERT_TRUE(sidecar_client::load_model(*m_app.nolt_state, "/m/base.bin", 1, deps).ok());
    // SIGKILL cannot be caught, but `kill` may return before the process is gone. Polling until
    // the state sees it as ended makes sure the next call meets a dead sidecar and not a dying
    // one.
    const auto kill_sidecar = [this] {
        const pid_t pid = m_app.nolt_state->lock()->process->pid();
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        ASSERT_TRUE(eventually([this] { return !m_app.nolt_state->lock()->process->is_running(); }));
    };
    kill_sidecar();

    const CodedResult reply = sidecar_client::transcribe_file(m_app.app, *m_app.nolt_state, options(), deps);
    ASSERT_TRUE(reply.ok()) << reply.error().message;
    std::vector<std::string> loads;
    for (const std::string& line : m_fake.log())
        if (line.starts_with("load ")) loads.push_back(line);
    // One load comes from `load_model` above and one from the restart. They must be identical,
    // which shows that path and GPU index were remembered.
    EXPECT_EQ(loads, std::vector<std::string>(2, R"(load {"path":"/m/base.bin","gpu_device":1})"));
    EXPECT_TRUE(m_app.nolt_state->lock()->process->is_running());

    kill_sidecar();
    // Replaces only the starter, so the restart fails at its first step. The text of this error
    // has to reappear at the end of the reply's message.
    deps.start = [] { return Result<std::unique_ptr<sidecar_client::NoltProcess>>(Error("nolt binary not found")); };
    const CodedResult failed = sidecar_client::transcribe_file(m_app.app, *m_app.nolt_state, options(), deps);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().code, "no_model");
    EXPECT_EQ(failed.error().message,
              "The Whisper engine stopped and could not be started again: nolt binary not found");
}

// Both ways of stopping: the event a window emits, and `cancel_transcription`.
enum class AbortBy { event, cancel_command };

// Reuses the fixture's helpers and adds `GetParam()`, so the one test body below runs once for
// each way of aborting.
class TranscribeAbortTest : public TranscribeFlowTest, public ::testing::WithParamInterface<AbortBy> {};

TEST_P(TranscribeAbortTest, StopsTheStreamAndRepliesWhatArrivedBefore) {
    // `hold` keeps the stream open after the segment, so the call cannot finish by itself and only
    // the abort can end it.
    start_sidecar({progress(0), segment(0.0, 1.0, "before"), json{{"hold", true}}});
    // The call blocks until the stream ends, so it needs a thread of its own. `std::launch::async`
    // is required: a deferred task would not start before `get()`, and the wait below would see no
    // segment.
    auto reply = std::async(std::launch::async, [this] { return transcribe(); });
    // Aborting before the segment was handled could leave the reply empty, so the test waits until
    // the segment has been shown.
    ASSERT_TRUE(eventually([&] {
        for (const auto& e : m_app.bus.emitted()) {
            if (e.name == "new_segment") return true;
        }
        return false;
    }));
    // An event raised with no listener would be lost, so the listener must be in place before the
    // abort.
    ASSERT_EQ(m_app.bus.listener_count("abort_transcribe"), 1U);

    if (GetParam() == AbortBy::event) {
        m_app.bus.raise("abort_transcribe");
    } else {
        sidecar_client::abort_running_transcriptions();
    }
    // `get()` returns only once the call has finished, so the checks after it see the final state.
    const CodedResult done = reply.get();
    // An abort counts as a success with the segments so far, here 0.0 to 1.0 seconds as 0 to 100.
    // A connection that drops without an abort is a failure instead.
    ASSERT_TRUE(done.ok()) << done.error().message;
    EXPECT_EQ(done.value()["segments"], json::parse(R"([{"start":0,"stop":100,"text":"before"}])"));
    EXPECT_TRUE(m_app.taskbar->cleared());
    EXPECT_EQ(m_app.bus.listener_count("abort_transcribe"), 0U);
    // The sidecar sees the connection go, which is what stops its inference.
    EXPECT_TRUE(m_fake.wait_for_log("disconnected"));
}

// The `TEST_P` body runs only for the values listed here, so a new way of aborting has to be added
// to this list as well.
INSTANTIATE_TEST_SUITE_P(Both, TranscribeAbortTest, ::testing::Values(AbortBy::event, AbortBy::cancel_command));

}  // namespace
}  // namespace orlavinth::test
