/*
 * Drives commands through the dispatcher and checks what comes back: which names exist, how
 * arguments are read, when the reply arrives and what form an error takes. A test hands a command
 * table, a name and a payload to the fixture, which returns a future for the answer. The
 * application's own table is compared with a written-out copy of its names, kinds and signatures;
 * small tables built inside tests cover concurrency, exceptions, managed states and duplicate
 * names. Managed states belong to the fixture's app, so a test has to add those it needs before
 * the call that uses them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "cmd/app.hpp"
#include "cmd/application_commands.hpp"
#include "cmd/managed_states.hpp"
#include "path_test_support.hpp"
#include "platform/dispatcher.hpp"
#include "shell/setup_state.hpp"
#include "support/invoke.hpp"

namespace orlavinth::cmd {
namespace {

using namespace std::chrono_literals;
using platform::Json;

using test::Answer;

// The application's commands, and tables of the tests' own, called through the dispatcher as the bridge calls them.
class DispatcherTest : public ::testing::Test {
protected:
    // The table has to be set before start, because the name is looked up in it. Tests that pass a
    // table of their own keep it alive until the answers are in.
    std::future<Answer> send(const CommandTable& table, std::string name, platform::Payload payload) {
        m_app.use_commands(table);
        return m_app.start(std::move(name), std::move(payload));
    }
    // Uses the application's table. Without a payload the command gets an empty object, so its
    // required arguments count as missing and its optional ones as absent.
    std::future<Answer> send(std::string name, platform::Payload payload = Json::object()) {
        return send(application_commands(), std::move(name), std::move(payload));
    }
    // Takes the future by reference, so a caller has to store it in a variable first; a temporary
    // would not bind.
    static Answer wait(std::future<Answer>& answer) { return test::Invoker::wait(answer); }

    // A test that changes the process environment must put it back, or later tests in this process see it.
    void TearDown() override { EXPECT_EQ(online_probes(), m_online_probes_before); }
    // An unset variable gives nullopt and an empty one gives an empty string, so a test that
    // leaves the variable set but empty is noticed as well.
    static std::optional<std::string> online_probes() {
        const char* value = std::getenv("ORLAVINTH_ONLINE_PROBES");
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }

    test::Invoker m_app;
    // Read while the fixture is being built, before the test body runs. TearDown compares after
    // the body has ended, when the local ScopedEnv objects are already gone.
    std::optional<std::string> m_online_probes_before = online_probes();
};

// One expected command. It is kept as plain text, apart from the real registration, so that a
// change to a name, an argument or its order shows up as a difference.
struct Row {
    const char* name;
    Kind kind;
    // Arguments are listed in order as name and type. A trailing "?" marks one that may be left
    // out, square brackets mark a managed state that the app supplies instead of the caller, and
    // "none" means no arguments.
    const char* signature;
};

// The command table as the front end knows it: name, kind and arguments in order.
const Row kCommandTable[] = {
    {"get_build_features", Kind::sync, "none"},
    {"get_save_path", Kind::sync, "srcPath text, targetExt text"},
    {"get_temp_path", Kind::sync, "ext text, inDocuments boolean?, customPath text?"},
    {"get_path_dst", Kind::sync, "src text, suffix text"},
    {"get_models_folder", Kind::sync, "none"},
    {"get_logs_folder", Kind::sync, "none"},
    {"get_ffmpeg_path", Kind::sync, "none"},
    {"get_default_recording_path", Kind::sync, "none"},
    {"get_logs", Kind::sync, "none"},
    {"is_crashed_recently", Kind::sync, "none"},
    {"rename_crash_file", Kind::sync, "none"},
    {"cleanup_temp_chunk", Kind::sync, "path text"},
    {"open_path", Kind::async, "path text"},
    {"glob_files", Kind::async, "folder text, patterns list of text, recursive boolean"},
    {"show_log_path", Kind::async, "none"},
    {"show_temp_path", Kind::async, "none"},
    {"move_file", Kind::async, "src text, dst text"},
    {"get_argv", Kind::sync, "none"},
    {"get_commit_hash", Kind::sync, "none"},
    {"is_avx2_enabled", Kind::sync, "none"},
    {"get_hardware_info", Kind::sync, "none"},
    {"track_analytics_event", Kind::sync, "name text, props any JSON value?"},
    {"is_online", Kind::async, "timeout unsigned 64-bit integer?"},
    {"cancel_transcription", Kind::async, "jobId text"},
    {"take_startup_notices", Kind::sync, "none"},
    {"open_system_audio_settings", Kind::async, "none"},
    {"request_system_audio_permission", Kind::async, "none"},
    {"set_dictation_hotkey", Kind::async, "req DictationReq"},
    {"set_rewrite_hotkey", Kind::async, "req DictationReq"},
    {"type_text", Kind::sync, "text text"},
    {"delete_chars", Kind::sync, "count unsigned 32-bit integer"},
    {"get_selected_text", Kind::sync, "none"},
    {"get_foreground_app", Kind::sync, "none"},
    {"pick_audio_file", Kind::async, "none"},
    {"save_text_file", Kind::async, "req SaveTextReq"},
    {"get_audio_devices", Kind::sync, "none"},
    {"extract_audio_chunk", Kind::async, "audioPath text, startSec 32-bit float, endSec 32-bit float"},
    {"start_record", Kind::async, "devices list of AudioDevice, storeInDocuments boolean, customPath text?"},
    {"load_model", Kind::async, "modelPath text, gpuDevice 32-bit integer?"},
    {"get_gpu_devices", Kind::async, "none"},
    {"get_api_base_url", Kind::async, "[noltState]"},
    {"start_api_server", Kind::async, "[noltState]"},
    {"stop_api_server", Kind::async, "[noltState]"},
    {"release_models", Kind::async, "[noltState]"},
    {"transcribe", Kind::async, "options TranscribeOptions, [noltState]"},
    {"transcribe_with_sensevoice", Kind::async, "audioPath text, modelVariant text?, device text?, jobId text?"},
    {"transcribe_with_parakeet", Kind::async, "audioPath text, modelVariant text, device text?, jobId text?"},
    {"transcribe_with_canary", Kind::async, "audioPath text, srcLang text?, tgtLang text?, device text?, jobId text?"},
    {"transcribe_with_x_asr", Kind::async, "audioPath text, modelVariant text?, device text?, jobId text?"},
    {"transcribe_with_moonshine", Kind::async, "audioPath text, modelVariant text, device text?, jobId text?"},
    {"transcribe_with_wenet_ctc", Kind::async, "audioPath text, device text?, jobId text?"},
    {"transcribe_with_dolphin", Kind::async, "audioPath text, device text?, jobId text?"},
    {"transcribe_with_fire_red_asr", Kind::async, "audioPath text, modelVariant text?, device text?, jobId text?"},
    {"transcribe_with_omnilingual", Kind::async, "audioPath text, modelVariant text?, device text?, jobId text?"},
    {"transcribe_with_qwen3", Kind::async, "audioPath text, options Qwen3TranscribeOptions?"},
    {"validate_qwen3_model", Kind::async, "modelVariant text"},
    {"diarize_audio", Kind::async, "audioPath text, options DiarizeOptions?"},
    {"validate_diarize_models", Kind::async, "segmentationModel text, embeddingModel text"},
    {"speaker_embeddings", Kind::async, "wavPath text, spans list of SpeakerSpan, embeddingModel text, device text?"},
    {"start_live_transcription", Kind::async,
     "device AudioDevice?, outputDevice AudioDevice?, lang text?, translate boolean, "
     "diarizeModel text?, initPrompt text?, skipSilence boolean?, passWindowSec 32-bit float?, "
     "updateIntervalMs unsigned 64-bit integer?, maxBufferSec 32-bit float?, "
     "liveTranscribe boolean?, sessionTag text?, liveEngine text?, liveVariant text?, "
     "computeDevice text?, streamingEngine text?, streamingVariant text?, vadModel text?, "
     "agreement boolean?, [noltState], [liveState]"},
    {"stop_live_transcription", Kind::async, "[liveState]"},
    {"download_model", Kind::async, "id text"},
    {"download_asr_model", Kind::async, "id text"},
    {"is_asr_archive_model", Kind::sync, "id text"},
    {"delete_model", Kind::async, "id text"},
    {"open_models_folder", Kind::async, "none"},
    {"download_file", Kind::async, "url text, path text"},
    {"get_download_origins", Kind::sync, "none"},
    {"download_and_extract_archive", Kind::async, "url text, destFolder text, extractName text"},
    {"download_audio", Kind::async, "url text, outPath text"},
    {"get_latest_ytdlp_version", Kind::async, "none"},
    {"list_summary_models", Kind::async, "none"},
    {"download_summary_model", Kind::async, "id text"},
    {"delete_summary_model", Kind::async, "id text"},
    {"summarize", Kind::async, "req SummarizeReq"},
    {"translate_local", Kind::async, "texts list of text, target text, modelId text"},
    {"run_llm_inference", Kind::async,
     "modelPath text, prompt text, maxTokens unsigned 32-bit integer, "
     "nGpuLayers unsigned 32-bit integer?"},
    {"translate_text", Kind::async, "req TranslateReq"},
    {"begin_sign_in", Kind::sync, "provider text?"},
    {"complete_sign_in", Kind::async, "callbackUrl text"},
    {"sign_in_with_password", Kind::async, "email text, password text"},
    {"send_email_code", Kind::async, "email text"},
    {"verify_email_code", Kind::async, "email text, code text"},
    {"sign_out", Kind::sync, "none"},
    {"account_status", Kind::sync, "none"},
};

// A new command needs a row in the table above and a change to the counts below.
TEST_F(DispatcherTest, RegistersExactlyTheEightyFiveCommandsWithTheirKindsAndArguments) {
    const CommandTable& table = application_commands();
    // The loop only looks up the names it knows, so it would miss an extra command. The equal size
    // rules that out, and stops the test early when the tables differ in length.
    ASSERT_EQ(table.entries().size(), std::size(kCommandTable));
    int sync = 0;
    for (const Row& row : kCommandTable) {
        SCOPED_TRACE(row.name);
        const auto entry = table.find(row.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->kind, row.kind);
        EXPECT_EQ(entry->signature, row.signature);
        // These three fail with an object that holds a code and a message; the other commands fail
        // with a plain string.
        const std::set<std::string> coded = {"transcribe", "start_live_transcription", "stop_live_transcription"};
        EXPECT_EQ(entry->errors, coded.contains(row.name) ? ErrorForm::coded : ErrorForm::message);
        sync += row.kind == Kind::sync ? 1 : 0;
    }
    // The counts are written out so that a kind changed both in the registration and in the rows
    // still fails here: 28 sync and 57 async make 85.
    EXPECT_EQ(sync, 28);
    EXPECT_EQ(std::size(kCommandTable) - static_cast<std::size_t>(sync), 57u);
}

TEST_F(DispatcherTest, NamesMatchOnlyExactlyAndUnknownInvocationsAreLeftUntouched) {
    // Near misses of "get_argv": other case, a space after or before, one letter too few, one too
    // many, and the empty name.
    for (const char* name : {"Get_argv", "get_argV", "get_argv ", " get_argv", "get_arg", "get_argvs", ""}) {
        SCOPED_TRACE(name);
        // Built by hand instead of through send, because the test inspects the invocation after
        // dispatch has turned it down.
        platform::Invocation inv{name, Json::object(), "main", platform::Reply([](bool, const Json&) {})};
        // False means the name is not in the table. The invocation must then be intact, with its
        // command name not moved away and its reply unused, so that the caller can still answer
        // it.
        EXPECT_FALSE(platform::commands::dispatch(application_commands(), m_app.handle(), inv));
        EXPECT_EQ(inv.command, name);
        EXPECT_FALSE(inv.reply.answered());
    }
}

// The texts are compared whole, so any change of wording in the argument readers has to be made
// here too.
TEST_F(DispatcherTest, ArgumentErrorsAreAnsweredWithTheirExactTextsBeforeTheCommandRuns) {
    // A payload that is raw bytes and not JSON. No key can be looked up in it, so even the
    // optional provider of begin_sign_in is an error and does not count as absent.
    const std::vector<unsigned char> bytes = {1, 2, 3};
    struct Case {
        const char* command;
        platform::Payload payload;
        const char* error;
    };
    // Arguments are read in signature order and the first failure is the answer. With {"suffix":
    // 5} get_path_dst reports the missing src, not the wrong type of suffix. With an empty object
    // start_live_transcription gets past device, outputDevice and lang, which are optional, and
    // stops at translate, before it looks for its managed states.
    const Case cases[] = {
        {"transcribe_with_dolphin", Json::object(),
         "invalid args `audioPath` for command `transcribe_with_dolphin`: command transcribe_with_dolphin missing "
         "required key audioPath"},
        {"is_online", Json{{"timeout", "abc"}},
         "invalid args `timeout` for command `is_online`: invalid type: string \"abc\", expected u64"},
        {"is_online", Json{{"timeout", -1}},
         "invalid args `timeout` for command `is_online`: invalid value: integer `-1`, expected u64"},
        {"get_path_dst", Json{{"src", "a.wav"}},
         "invalid args `suffix` for command `get_path_dst`: command get_path_dst missing required key suffix"},
        {"get_path_dst", Json{{"suffix", 5}},
         "invalid args `src` for command `get_path_dst`: command get_path_dst missing required key src"},
        {"get_path_dst", Json{{"src", 5}},
         "invalid args `src` for command `get_path_dst`: invalid type: integer `5`, expected a string"},
        {"save_text_file", Json{{"req", "notes.txt"}},
         "invalid args `req` for command `save_text_file`: invalid type: string \"notes.txt\", expected struct "
         "SaveTextReq"},
        {"save_text_file", Json{{"req", {{"defaultName", "a.txt"}}}},
         "invalid args `req` for command `save_text_file`: missing field `content`"},
        {"type_text", bytes,
         "invalid args `text` for command `type_text`: command type_text expected a value for key text but the IPC "
         "call used a bytes payload"},
        {"begin_sign_in", bytes,
         "invalid args `provider` for command `begin_sign_in`: command begin_sign_in expected a value for key "
         "provider but the IPC call used a bytes payload"},
        {"type_text", Json{{"text", nullptr}},
         "invalid args `text` for command `type_text`: invalid type: null, expected a string"},
        {"delete_chars", Json{{"count", 2.0}},
         "invalid args `count` for command `delete_chars`: invalid type: floating point `2.0`, expected u32"},
        {"glob_files", Json{{"folder", "/m"}, {"patterns", {"*.mp3", 3}}, {"recursive", true}},
         "invalid args `patterns` for command `glob_files`: invalid type: integer `3`, expected a string"},
        {"start_record", Json{{"devices", {{{"isDefault", true}, {"isInput", true}, {"id", "0"}}}}},
         "invalid args `devices` for command `start_record`: missing field `name`"},
        {"start_live_transcription", Json::object(),
         "invalid args `translate` for command `start_live_transcription`: command start_live_transcription missing "
         "required key translate"},
        {"transcribe", Json{{"options", "a.wav"}},
         "invalid args `options` for command `transcribe`: invalid type: string \"a.wav\", expected struct "
         "TranscribeOptions"},
        {"stop_live_transcription", Json::object(),
         "state not managed for field `liveState` on command `stop_live_transcription`. You must call `.manage()` "
         "before using this command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // No state has been added to the app, which is what the stop_live_transcription case
        // relies on. Its error has no "invalid args" prefix, since the caller's arguments are not
        // to blame.
        std::future<Answer> sent = send(c.command, c.payload);
        const Answer answer = wait(sent);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value, Json(c.error));  // a plain string, for the coded commands too
    }
}

TEST_F(DispatcherTest, MissingAndNullOptionalArgumentsAreAbsent) {
    // Nothing listens on port 1 of loopback: an absent time-out must still give a prompt, plain answer.
    const test::ScopedEnv probes("ORLAVINTH_ONLINE_PROBES", "127.0.0.1:1");
    // Three ways to leave the argument out: no such key, the key with null, and a payload that is
    // itself null. Each has to succeed with false, since the probe address refuses the connection.
    for (const Json& payload : {Json::object(), Json{{"timeout", nullptr}}, Json()}) {
        std::future<Answer> sent = send("is_online", payload);
        const Answer answer = wait(sent);
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.value, Json(false));
    }
    // A null props is accepted in the same way. The command has nothing to return, so its success
    // carries a null value.
    std::future<Answer> analytics = send("track_analytics_event", Json{{"name", "opened"}, {"props", nullptr}});
    const Answer answer = wait(analytics);
    EXPECT_TRUE(answer.ok);
    EXPECT_TRUE(answer.value.is_null());
}

// A sync command has its answer ready by the time the call returns, whether it succeeded or
// failed.
TEST_F(DispatcherTest, SyncCommandsReplyBeforeReturningAlsoWhenTheyFail) {
    // Set before the call, because get_argv hands back this list. The program's own path stays in
    // it as the first item.
    m_app.args() = {"/usr/bin/orlavinth", "--flag"};
    // The front end's own downloads take their hosts from the core's settings, as a mirror sets them.
    const test::ScopedEnv code_host("ORLAVINTH_CODE_HOST_ORIGIN", "http://127.0.0.1:9/gh");
    const test::ScopedEnv model_hub("ORLAVINTH_MODEL_HUB_ORIGIN", "http://127.0.0.1:9/hub");
    struct Case {
        const char* command;
        bool ok;
        Json value;
    };
    // Every case is sent the same payload. Only get_path_dst uses it: "/" has no file name, so
    // that command fails with "filename". The others ignore keys they do not know.
    const Case cases[] = {
        {"get_build_features", true, Json::array()},
        {"get_argv", true, Json{"/usr/bin/orlavinth", "--flag"}},
        {"is_avx2_enabled", true, Json(__builtin_cpu_supports("avx2") != 0)},
        {"get_path_dst", false, Json("filename")},
        {"get_download_origins", true,
         Json{{"codeHost", "http://127.0.0.1:9/gh"}, {"modelHub", "http://127.0.0.1:9/hub"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::future<Answer> sent = send(c.command, Json{{"src", "/"}, {"suffix", ".txt"}});
        // A zero wait only asks whether the answer is there already. It has to be an ASSERT, since
        // get() below would otherwise block and hide a late reply.
        ASSERT_EQ(sent.wait_for(0s), std::future_status::ready);
        const Answer answer = sent.get();
        EXPECT_EQ(answer.ok, c.ok);
        EXPECT_EQ(answer.value, c.value);
    }
    // The hash differs from build to build, so only its type is checked.
    std::future<Answer> hash = send("get_commit_hash");
    ASSERT_EQ(hash.wait_for(0s), std::future_status::ready);
    EXPECT_TRUE(hash.get().value.is_string());
    std::future<Answer> hardware = send("get_hardware_info");
    ASSERT_EQ(hardware.wait_for(0s), std::future_status::ready);
    // Hardware differs between machines, so only bounds that hold on any of them are checked: at
    // least one core, some memory, and a list of GPUs that may be empty.
    const Json info = hardware.get().value;
    EXPECT_GE(info.at("cores").get<int>(), 1);
    EXPECT_GT(info.at("memGB").get<double>(), 0.0);
    EXPECT_TRUE(info.at("gpus").is_array());
}

// A problem of the start is shown once: whoever asks first takes the notices; before the start made any, there are
// none to take.
TEST_F(DispatcherTest, StartupNoticesAreTakenOnce) {
    // No notices have been added to the app yet. The command still answers with an empty list and
    // not with the "state not managed" error, which fits its signature of "none".
    std::future<Answer> before = send("take_startup_notices");
    EXPECT_EQ(wait(before).value, Json::array());
    auto notices = std::make_shared<shell::StartupNotices>();
    // The guard from lock() is a temporary that ends with this statement, so the lock is free
    // again when the command wants it.
    notices->lock()->texts = {"The settings file could not be read.", "Second."};
    m_app.states().manage(notices);
    // The first call gets both texts in their order and empties the store, so the second gets an
    // empty list, which is still a success.
    for (const Json& expected : {Json{"The settings file could not be read.", "Second."}, Json::array()}) {
        std::future<Answer> taken = send("take_startup_notices");
        const Answer answer = wait(taken);
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.value, expected);
    }
}

TEST_F(DispatcherTest, AsyncCallsReturnAtOnceRunTogetherAndEachGetsItsOwnReply) {
    // Each handler holds until this thread lets both go, which it does only once both are running: so both
    // dispatch calls returned before their commands finished, and the two ran at the same time. Were they run
    // one after the other, the first would give up waiting and the test would fail rather than hang.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        // Read and written only under the mutex.
        int running = 0;
        std::promise<void> open;
        // A shared future, because two handlers wait for the one promise. It is made from open, so
        // it has to stay declared after it: members are initialised in declaration order.
        std::shared_future<void> opened = open.get_future().share();
    };
    // The handler keeps a copy of this pointer, so the gate stays alive for as long as the handler
    // does.
    auto gate = std::make_shared<Gate>();
    CommandTable table;
    ASSERT_TRUE(table
                    .add(command("echo_when_both_run", Kind::async)
                             .args(required<std::string>("text"))
                             .run([gate](const Call&, std::string text) -> Result<std::string> {
                                 {
                                     // The lock ends before notify_all, so the woken test thread
                                     // does not run straight into a mutex that is still held.
                                     const std::lock_guard lock(gate->mutex);
                                     ++gate->running;
                                 }
                                 gate->changed.notify_all();
                                 // Shorter than the 60 seconds of the test thread. Run one after
                                 // the other, the first handler gives up after 30 seconds and the
                                 // second then raises the count to 2, so the count check could
                                 // still pass. The first answer would be "never let go" instead of
                                 // "one", and that fails the test.
                                 if (gate->opened.wait_for(30s) != std::future_status::ready) {
                                     return Error("never let go");
                                 }
                                 return text;
                             }))
                    .ok());
    std::future<Answer> first = send(table, "echo_when_both_run", Json{{"text", "one"}});
    std::future<Answer> second = send(table, "echo_when_both_run", Json{{"text", "two"}});
    {
        // The predicate is checked before sleeping, so nothing is lost when both handlers have
        // counted themselves in before this thread gets here.
        std::unique_lock lock(gate->mutex);
        EXPECT_TRUE(gate->changed.wait_for(lock, 60s, [&] { return gate->running == 2; }));
    }
    // The check above is an EXPECT and not an ASSERT, so this line is reached even when it fails
    // and the handlers need not sit out their time-out.
    gate->open.set_value();
    // The texts differ, so swapped replies would be noticed.
    EXPECT_EQ(wait(first).value, Json("one"));
    EXPECT_EQ(wait(second).value, Json("two"));
}

// An exception must end as an answer to the caller. The text names the command and leaves out what
// the exception said, here "boom".
TEST_F(DispatcherTest, AThrowingCommandIsAnsweredAsAFailedTaskInItsOwnErrorForm) {
    CommandTable table;
    const auto throws = [](const Call&) -> Result<Json> { throw std::runtime_error("boom"); };
    // Differs from the handler above only in its return type. async_throws and coded_throws are
    // both async, so it is this type that decides between a plain string and an object with a
    // code.
    const auto throws_coded = [](const Call&) -> CodedResult { throw std::runtime_error("boom"); };
    ASSERT_TRUE(table.add(command("sync_throws", Kind::sync).run(throws)).ok());
    ASSERT_TRUE(table.add(command("async_throws", Kind::async).run(throws)).ok());
    ASSERT_TRUE(table.add(command("coded_throws", Kind::async).run(throws_coded)).ok());

    std::future<Answer> sync = send(table, "sync_throws", Json::object());
    EXPECT_EQ(wait(sync).value, Json("sync_throws task failed"));
    std::future<Answer> async = send(table, "async_throws", Json::object());
    EXPECT_EQ(wait(async).value, Json("async_throws task failed"));
    std::future<Answer> coded = send(table, "coded_throws", Json::object());
    const Answer answer = wait(coded);
    EXPECT_FALSE(answer.ok);
    // Compared as text, because the order of the keys is part of what is checked.
    EXPECT_EQ(answer.value.dump(), R"({"code":"internal_error","message":"coded_throws task failed"})");
}

TEST_F(DispatcherTest, CodedCommandsFailWithAnObjectWhoseCodeComesFirst) {
    // Without this state the call would end at the "state not managed" text, a plain string, and
    // never reach the command's own coded error.
    m_app.states().manage(std::make_shared<NoltState>());
    // The null lang counts as absent, so the arguments are accepted and the failure comes from the
    // command itself, which finds no file at this path.
    std::future<Answer> sent = send("transcribe", Json{{"options", {{"path", "/a.wav"}, {"lang", nullptr}}}});
    const Answer answer = wait(sent);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value.dump(), R"({"code":"invalid_request","message":"Audio file not found: /a.wav"})");
    // Checks another code directly at the serializer, which needs no app and no running session.
    EXPECT_EQ(serialize_command_error({"not_active", "No live transcription session is running"}).dump(),
              R"({"code":"not_active","message":"No live transcription session is running"})");
}

// The handler asks for the state by its type. The name "counter" appears in the error text, while
// manage is given the object alone.
TEST_F(DispatcherTest, ManagedStatesReachTheHandler) {
    struct Counter {
        int value = 41;
    };
    CommandTable table;
    ASSERT_TRUE(table
                    .add(command("read_counter", Kind::sync)
                             .args(managed<Counter>("counter"))
                             .run([](const Call&, std::shared_ptr<Counter> c) -> Result<int> { return c->value + 1; }))
                    .ok());
    // The first call comes before the state exists and must fail without running the handler.
    std::future<Answer> missing = send(table, "read_counter", Json::object());
    EXPECT_EQ(wait(missing).value,
              Json("state not managed for field `counter` on command `read_counter`. You must call `.manage()` "
                   "before using this command"));
    // Added after the table was built and already used, so states have to be looked up at each
    // call. The handler then returns 41 + 1 = 42.
    m_app.states().manage(std::make_shared<Counter>());
    std::future<Answer> present = send(table, "read_counter", Json::object());
    EXPECT_EQ(wait(present).value, Json(42));
}

TEST_F(DispatcherTest, ANameCanBeRegisteredOnlyOnce) {
    CommandTable table;
    ASSERT_TRUE(table.add(command("twice", Kind::sync).run(not_available)).ok());
    // Registered with another kind on purpose, so that the last check can tell which entry
    // survived: the first one stays as it was.
    const Result<void> again = table.add(command("twice", Kind::async).run(not_available));
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(table.find("twice")->kind, Kind::sync);
}

}  // namespace
}  // namespace orlavinth::cmd
