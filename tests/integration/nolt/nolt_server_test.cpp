// nolt serve as the app meets it: the ready line, model loads, transcriptions streamed as NDJSON events, and the
// error answers the app turns into messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/whisper/tiny_vad.hpp"
#include "fixtures/whisper/tiny_whisper.hpp"
#include "nolt_harness.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::test {
namespace {

using nlohmann::json;

class NoltServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This directory becomes the server's TMPDIR and starts out empty, so whatever a test
        // finds in it later was left by the server. Files the tests write themselves go into
        // m_dir, beside it.
        std::filesystem::create_directory(m_tmp);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // half-written model.
        ASSERT_TRUE(write_tiny_whisper(m_model).ok());
    }

    // Checks a streamed transcription body and returns its segment texts.
    static std::vector<std::string> expect_event_stream(const Reply& reply) {
        // The checks here are non-fatal, so one bad stream reports all its problems and the
        // segments gathered so far are still returned. The order required is progress 0 first,
        // then progress and segment events, then progress 100, then the result.
        EXPECT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(reply.response.header("Content-Type").value_or(""), "application/x-ndjson");
        bool terminated = false;
        const std::vector<json> events = event_lines(reply.body, terminated);
        EXPECT_TRUE(terminated) << "every event line ends in \\n";
        std::vector<std::string> segments;
        // Starting below zero lets the first event, progress 0, pass the same comparison as the
        // later ones.
        int last_progress = -1;
        for (std::size_t i = 0; i < events.size(); ++i) {
            const json& e = events[i];
            EXPECT_TRUE(e.is_object()) << "line " << i << " is not JSON";
            // value() throws on anything but an object, so a broken line is reported above and
            // then skipped.
            if (!e.is_object()) continue;
            const std::string type = e.value("type", "");
            if (i == 0) {
                EXPECT_EQ(e, (json{{"type", "progress"}, {"progress", 0}}));
            }
            if (type == "progress") {
                EXPECT_TRUE(e["progress"].is_number_integer());
                EXPECT_GE(e["progress"].get<int>(), last_progress) << "progress never decreases";
                last_progress = e["progress"].get<int>();
            } else if (type == "segment") {
                EXPECT_TRUE(e["start"].is_number() && e["end"].is_number());
                EXPECT_FALSE(e.contains("speaker"));
                segments.push_back(e["text"].get<std::string>());
            } else {
                // Any type other than progress and segment lands here, so an unexpected event in
                // the middle of the stream fails as well as a misplaced result.
                EXPECT_EQ(i + 1, events.size()) << type << " must be the last line";
            }
        }
        // Even a stream without segments has three events: progress 0, progress 100 and the
        // result.
        EXPECT_GE(events.size(), 3u);
        // With fewer than two events, size() - 2 would wrap around and index far outside the
        // vector.
        if (events.size() >= 2) {
            EXPECT_EQ(events[events.size() - 2], (json{{"type", "progress"}, {"progress", 100}}));
            EXPECT_EQ(events.back().value("type", ""), "result") << events.back();
        }
        return segments;
    }

    // The two paths below are built from m_dir in their initialisers, so it has to be declared
    // first.
    TempDir m_dir;
    std::filesystem::path m_tmp = m_dir / "tmp";
    std::filesystem::path m_model = m_dir / "ggml-tiny.bin";
};

TEST_F(NoltServerTest, PrintsOnlyTheReadyLineAndAnswersRightAfterIt) {
    NoltServer server(m_tmp);
    EXPECT_NE(server.port(), 0);
    // The whole buffer is compared, not just its start, so a banner or log line before or after
    // the ready line would fail.
    EXPECT_EQ(server.stdout_bytes(), "{\"status\":\"ready\",\"port\":" + std::to_string(server.port()) + "}\n");

    const Reply health = send(http::Request::get(server.url("/health")));
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.json(), (json{{"status", "ok"}, {"model", nullptr}}));
}

struct SpeechCase {
    const char* name;
    const char* file;
    bool expect_continue;  // libcurl's large-upload handshake
};

// gtest finds this through argument-dependent lookup and prints the case name in failures instead
// of the struct's raw bytes.
void PrintTo(const SpeechCase& c, std::ostream* os) {  // NOLINT(readability-identifier-naming)
    *os << c.name;
}

class TranscribesSpeech : public NoltServerTest, public ::testing::WithParamInterface<SpeechCase> {};

TEST_P(TranscribesSpeech, IntoTheKnownSegmentStreamedAsEvents) {
    NoltServer server(m_tmp);
    const Reply load = load_model(server, m_model);
    ASSERT_EQ(load.status, 200) << load.body;
    // The answer is compared as a whole object, so an added or missing field fails too. The CPU is
    // reported although load_model asks for GPU device 0.
    EXPECT_EQ(load.json(), (json{{"status", "loaded"}, {"path", m_model.string()}, {"gpu", false}}));

    // What the front end sends by default.
    http::Request request =
        transcription_request(server, sample(GetParam().file), {{"language", "en"}, {"beam_size", "5"}});
    // The sample may be too small for libcurl to start the handshake by itself, so the header is
    // set by hand. The server then has to cope with a client that may hold back the body until it
    // is told to continue.
    if (GetParam().expect_continue) request.headers.push_back({"Expect", "100-continue"});
    const Reply reply = send(request);

    // The expected text comes from the words built into the generated model, not from the speech
    // in the sample, so the WAV and MP3 cases share it.
    EXPECT_EQ(expect_event_stream(reply), std::vector<std::string>{"Hello"});
    bool terminated = false;
    const std::vector<json> events = event_lines(reply.body, terminated);
    // The helper returned just the texts, so the body is parsed again to compare the segment's
    // times and exact set of fields. The terminated flag was already checked there and is ignored
    // here.
    const auto segment =
        std::find_if(events.begin(), events.end(), [](const json& e) { return e["type"] == "segment"; });
    ASSERT_NE(segment, events.end());
    EXPECT_EQ(*segment, (json{{"type", "segment"}, {"start", 0.0}, {"end", 1.0}, {"text", "Hello"}}));
    EXPECT_EQ(events.back(), (json{{"type", "result"}, {"text", "Hello"}}));

    // Nothing but the ready line on stdout, nothing at all on stderr at the default level, no upload left behind.
    EXPECT_EQ(server.stdout_bytes().find('\n'), server.stdout_bytes().size() - 1);
    EXPECT_EQ(server.stderr_lines(), std::vector<std::string>{});
    // This runs after the full reply has arrived, so the server must have removed the upload by
    // the time the client sees the end of the stream.
    EXPECT_EQ(folder_entries(m_tmp), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Samples, TranscribesSpeech,
                         ::testing::Values(SpeechCase{"wav", "jfk.wav", false}, SpeechCase{"mp3", "jfk.mp3", false},
                                           SpeechCase{"wav_expect_continue", "jfk.wav", true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(NoltServerTest, RunsConcurrentRequestsOneAfterTheOther) {
    NoltServer server(m_tmp);
    ASSERT_EQ(load_model(server, m_model).status, 200);
    // The vector gets its full size before any thread starts and is not resized afterwards, so the
    // reference each thread writes through stays valid. Each thread has its own element, and the
    // elements are read after all the joins, so no lock is needed.
    std::vector<Reply> replies(3);
    std::vector<std::thread> clients;
    for (Reply& r : replies) {
        clients.emplace_back([&] { r = send(transcription_request(server, sample("jfk.wav"))); });
    }
    for (std::thread& t : clients) t.join();
    // Each of the overlapping requests must get a complete stream of its own, with no events mixed
    // in from another and no refusal because the server is busy.
    for (const Reply& r : replies) EXPECT_EQ(expect_event_stream(r), std::vector<std::string>{"Hello"});
}

struct ErrorCase {
    const char* name;
    // A function rather than a ready request, because the server's port and the temporary
    // directory are not known until the test runs, while the table is built at start-up.
    std::function<http::Request(const NoltServer&, const TempDir&)> request;
    int status;
    const char* code;
    // An empty string is found in any message, so such a case checks just the status and the code.
    const char* message;  // a part of the message
};

std::filesystem::path write_file(const TempDir& dir, const char* name, const std::string& bytes) {
    const auto path = dir / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the server is given the path. The bytes come as a std::string and may contain zeros.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

enum class RiffOrSun { riff, sun };

// 3000 silent 16-bit mono samples at 1 Hz, as a WAV or as a Sun audio file (big-endian header, left to ffmpeg).
std::string pcm16_at_1_hz(RiffOrSun container) {
    constexpr std::uint32_t samples = 3000;
    std::string bytes;
    // Copies the value's bytes as they lie in memory, which gives the little-endian order WAV
    // needs on a little-endian host.
    const auto le = [&bytes](auto value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); };
    const auto be32 = [&bytes](std::uint32_t v) {
        // Shifts out the highest byte first, whatever the host's byte order: 24 becomes 00 00 00
        // 18.
        for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((v >> shift) & 0xFFU);
    };
    if (container == RiffOrSun::riff) {
        bytes += "RIFF";
        // The RIFF size leaves out its own 8-byte chunk header: 44 header bytes plus 6000 sample
        // bytes minus 8 is 6036.
        le(std::uint32_t{36 + 2 * samples});
        bytes += "WAVEfmt ";
        le(std::uint32_t{16});
        le(std::uint16_t{1});  // PCM
        le(std::uint16_t{1});  // mono
        le(std::uint32_t{1});  // Hz
        le(std::uint32_t{2});  // bytes per second
        le(std::uint16_t{2});  // block alignment
        le(std::uint16_t{16});
        bytes += "data";
        le(std::uint32_t{2 * samples});
    } else {
        bytes += ".snd";
        // The first field is the offset of the samples: 4 bytes of magic and five 4-byte fields
        // make 24. The second is their size, 6000 bytes.
        for (const std::uint32_t field : {24U, 2 * samples, 3U /* 16-bit linear */, 1U /* Hz */, 1U /* channel */})
            be32(field);
    }
    bytes.append(2 * samples, '\0');
    return bytes;
}

// Takes the request by value and returns the changed copy, so a case can wrap a freshly built
// request in one expression.
http::Request with_header(http::Request request, const char* name, const char* value) {
    request.headers.push_back({name, value});
    return request;
}

// Unlike load_model, this sends whatever object a case gives it, including fields with bad values.
http::Request load_request(const NoltServer& s, const json& body) {
    return http::Request::post(s.url("/v1/models/load"), body.dump(), "application/json");
}

// Requests answered the same way whether a model is loaded or not.
const std::vector<ErrorCase> common_errors{
    {"origin_header",
     [](const NoltServer& s, const TempDir&) {
         // A plain health request is answered with 200, so the refusal can only come from the
         // added header.
         return with_header(http::Request::get(s.url("/health")), "Origin", "http://example.com");
     },
     403, "forbidden", "refused"},
    {"foreign_host",
     [](const NoltServer& s, const TempDir&) {
         // The request is otherwise a valid transcription. Since it gets 403 and not 409 even when
         // no model is loaded, the Host check has to come before the model check.
         return with_header(transcription_request(s, sample("jfk.wav")), "Host", "attacker.example:80");
     },
     403, "forbidden", "refused"},
    {"unknown_path", [](const NoltServer& s, const TempDir&) { return http::Request::get(s.url("/v1/nothing")); }, 404,
     "not_found", ""},
    {"wrong_method",
     [](const NoltServer& s, const TempDir&) { return http::Request::get(s.url("/v1/audio/transcriptions")); }, 405,
     "method_not_allowed", "POST"},
    {"load_missing_file",
     [](const NoltServer& s, const TempDir& d) {
         // Nothing creates this file, and the message has to name it. A file that exists but
         // cannot be loaded is a different answer, 422, in the next case.
         return load_request(s, {{"path", (d / "absent.bin").string()}});
     },
     404, "model_not_found", "absent.bin"},
    {"load_corrupt_file",
     [](const NoltServer& s, const TempDir& d) {
         return load_request(s, {{"path", write_file(d, "corrupt.bin", "not a model at all").string()}});
     },
     422, "model_load_failed", "Could not load"},
    {"load_not_json",
     [](const NoltServer& s, const TempDir&) {
         return http::Request::post(s.url("/v1/models/load"), "path=/x", "application/json");
     },
     400, "invalid_request", ""},
    {"load_bad_gpu_device",
     [](const NoltServer& s, const TempDir& d) {
         // SetUp has written a good model at this path, so the fractional device number is the one
         // thing wrong with the request.
         return load_request(s, {{"path", (d / "ggml-tiny.bin").string()}, {"gpu_device", 1.5}});
     },
     400, "invalid_request", "gpu_device"},
};

TEST_F(NoltServerTest, WithoutAModelRefusesTranscriptionsAndBadRequests) {
    NoltServer server(m_tmp);
    // Works on a copy, because the case added below holds just while no model is loaded.
    std::vector<ErrorCase> cases = common_errors;
    cases.push_back({"no_model",
                     [](const NoltServer& s, const TempDir&) { return transcription_request(s, sample("jfk.wav")); },
                     409, "no_model", "No model is loaded. Please load model first."});
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One server takes all the cases in turn, so a case that brought it down would also fail
        // those after it.
        const Reply reply = send(c.request(server, m_dir));
        EXPECT_EQ(reply.status, c.status) << reply.body;
        EXPECT_EQ(reply.response.header("Content-Type").value_or(""), "application/json");
        EXPECT_EQ(reply.error_code(), c.code);
        EXPECT_NE(reply.error_message().find(c.message), std::string::npos) << reply.error_message();
        // HTTP requires a 405 answer to list the permitted methods in Allow.
        if (c.status == 405) {
            EXPECT_EQ(reply.response.header("Allow").value_or(""), "POST");
        }
    }
    // Still serving after all of them.
    EXPECT_EQ(send(http::Request::get(server.url("/health"))).status, 200);
}

TEST_F(NoltServerTest, WithAModelRefusesUploadsItCannotUse) {
    NoltServer server(m_tmp);
    ASSERT_EQ(load_model(server, m_model).status, 200);
    std::vector<ErrorCase> cases = common_errors;
    const auto form = [](std::vector<http::FormPart> parts) {
        // The parts are captured by value because the returned function is stored in the case and
        // runs long after this call has ended.
        return [parts](const NoltServer& s, const TempDir&) {
            return http::Request::post_form(s.url("/v1/audio/transcriptions"), parts);
        };
    };
    const auto jfk_with = [](const char* name, const char* value) {
        // This copies the pointers, not the text. The callers pass string literals, which live as
        // long as the program.
        return [=](const NoltServer& s, const TempDir&) {
            return transcription_request(s, sample("jfk.wav"), {{name, value}});
        };
    };
    cases.push_back({"not_audio",
                     [](const NoltServer& s, const TempDir& d) {
                         return transcription_request(s, write_file(d, "notes.mp3", "these are not sounds\n"));
                     },
                     422, "decode_failed", "Could not decode"});
    // The length of 44 is given explicitly because the header is full of zero bytes, and a string
    // built from the bare literal would end at the first of them.
    cases.push_back({"empty_wav",
                     [](const NoltServer& s, const TempDir& d) {
                         // A valid header and no samples.
                         const std::string wav(
                             "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x80\x3e\0\0\0\x7d\0\0\x02\0\x10\0"
                             "data\0\0\0\0",
                             44);
                         return transcription_request(s, write_file(d, "empty.wav", wav));
                     },
                     422, "decode_failed", "no audio"});
    // 6 KB of samples declared at 1 Hz: most of an hour of audio, which no recording of that size holds. Read as a
    // WAV it is refused from its header; through ffmpeg (a Sun audio file) once its output outgrows the file.
    cases.push_back({"wav_at_1_hz",
                     [](const NoltServer& s, const TempDir& d) {
                         // The same samples go out in two containers. The two expected messages
                         // differ, which shows which of the two paths refused the file.
                         return transcription_request(s, write_file(d, "low.wav", pcm16_at_1_hz(RiffOrSun::riff)));
                     },
                     422, "decode_failed", "sample rate of 1 Hz"});
    cases.push_back({"sun_audio_at_1_hz",
                     [](const NoltServer& s, const TempDir& d) {
                         return transcription_request(s, write_file(d, "low.au", pcm16_at_1_hz(RiffOrSun::sun)));
                     },
                     422, "decode_failed", "more audio than a file of its size can hold"});
    cases.push_back({"missing_file_part", form({http::FormPart::text("stream", "true")}), 400, "invalid_request",
                     "missing file part"});
    // The message has to repeat the rejected value, so a general complaint about the language is
    // not enough.
    cases.push_back({"unknown_language", jfk_with("language", "xx"), 400, "invalid_request", "xx"});
    cases.push_back({"bad_n_threads", jfk_with("n_threads", "four"), 400, "invalid_request", "n_threads"});
    // This parses as a number, so it tests the range check, while "four" above tests the parsing.
    cases.push_back({"bad_temperature", jfk_with("temperature", "-1"), 400, "invalid_request", "temperature"});
    // Finite as a double, infinite as the float whisper.cpp takes.
    cases.push_back({"huge_temperature", jfk_with("temperature", "1e308"), 400, "invalid_request", "temperature"});
    cases.push_back(
        {"missing_vad_model", jfk_with("vad_model", "/nonexistent/ggml-silero.bin"), 400, "invalid_request", "VAD"});
    // whisper.cpp's VAD loader trusts the file: each of these aborted the whole server.
    cases.push_back(
        {"whisper_model_as_vad_model",
         [](const NoltServer& s, const TempDir& d) {
             // The file exists and is a valid model of another kind, so checking that the path can
             // be opened is not enough to refuse it.
             return transcription_request(s, sample("jfk.wav"), {{"vad_model", (d / "ggml-tiny.bin").string()}});
         },
         400, "invalid_request", "VAD"});
    cases.push_back({"zeros_as_vad_model",
                     [](const NoltServer& s, const TempDir& d) {
                         // The file starts with the ggml magic and holds 64 zero bytes after it,
                         // so a check of the magic alone would accept it.
                         const auto fake =
                             write_file(d, "fake-vad.bin", std::string("lmgg", 4) + std::string(64, '\0'));
                         return transcription_request(s, sample("jfk.wav"), {{"vad_model", fake.string()}});
                     },
                     400, "invalid_request", "VAD"});
    // Numbers out of their range are refused, not cast.
    cases.push_back({"n_threads_past_int32", jfk_with("n_threads", "2147483648"), 400, "invalid_request", "n_threads"});
    cases.push_back({"negative_max_text_ctx", jfk_with("max_text_ctx", "-1"), 400, "invalid_request", "max_text_ctx"});
    // A floating-point parser would read this as a whole number, so the case shows that an integer
    // field does not accept that notation.
    cases.push_back({"beam_size_in_exponent_form", jfk_with("beam_size", "1e9"), 400, "invalid_request", "beam_size"});
    // Every ordered comparison with NaN is false, so a check written as "below the minimum or
    // above the maximum" would let it through.
    cases.push_back({"nan_temperature", jfk_with("temperature", "nan"), 400, "invalid_request", "temperature"});
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = send(c.request(server, m_dir));
        EXPECT_EQ(reply.status, c.status) << reply.body;
        EXPECT_EQ(reply.error_code(), c.code);
        EXPECT_NE(reply.error_message().find(c.message), std::string::npos) << reply.error_message();
    }
    // The failed load above kept the model, and the server still transcribes.
    EXPECT_EQ(expect_event_stream(send(transcription_request(server, sample("jfk.wav")))),
              std::vector<std::string>{"Hello"});
    // Refused uploads must be cleaned up like accepted ones. The files the cases made are in m_dir
    // and do not count here.
    EXPECT_EQ(folder_entries(m_tmp), std::vector<std::string>{});
}

TEST_F(NoltServerTest, TranscribesWithALongPromptAndAGeneratedVadModel) {
    // whisper.cpp's tokenizer overflowed its stack on a prompt this long; only the prompt's end is used.
    const std::string prompt(50000, 'a');
    const auto vad = m_dir / "ggml-silero.bin";
    // Generated like the whisper model, so the test needs no downloaded VAD model.
    ASSERT_TRUE(write_tiny_vad(vad).ok());
    NoltServer server(m_tmp);
    ASSERT_EQ(load_model(server, m_model).status, 200);

    // The prompt must neither stop the server nor change the text that comes out.
    EXPECT_EQ(expect_event_stream(send(transcription_request(server, sample("jfk.wav"), {{"prompt", prompt}}))),
              std::vector<std::string>{"Hello"});
    // A model the check accepts is one whisper.cpp loads and runs.
    const Reply with_vad = send(transcription_request(server, sample("jfk.wav"), {{"vad_model", vad.string()}}));
    // Just the status is checked, not the segments, since the VAD model may decide which parts of
    // the audio are transcribed.
    EXPECT_EQ(with_vad.status, 200) << with_vad.body;
    EXPECT_EQ(send(http::Request::get(server.url("/health"))).status, 200);
}

TEST_F(NoltServerTest, LoadsOnTheCpuWhateverGpuIsAskedForWhenThereIsNone) {
    NoltServer server(m_tmp);
    // Covers the first device, a higher number, a negative one, the GPU switched off while a
    // device is still named, and no placement at all. The result expected below holds on a machine
    // where the server finds no GPU.
    for (const json& placement : {json{{"gpu_device", 0}}, json{{"gpu_device", 3}}, json{{"gpu_device", -1}},
                                  json{{"no_gpu", true}, {"gpu_device", 0}}, json::object()}) {
        SCOPED_TRACE(placement.dump());
        json body = placement;
        body["path"] = m_model.string();
        // The server is the same throughout, so each round after the first also loads over a model
        // that is already in place.
        const Reply reply = post_json(server, "/v1/models/load", body.dump());
        EXPECT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(reply.json()["gpu"], false);
    }
}

TEST_F(NoltServerTest, WithoutFfmpegStillReadsWav) {
    // No NOLT_FFMPEG_PATH and no ffmpeg on PATH.
    NoltServer server(m_tmp, {{"NOLT_FFMPEG_PATH", std::nullopt}, {"PATH", m_dir.path().string()}});
    // The server itself starts without PATH because the harness runs it by its full path. PATH now
    // names the test's own directory, which holds no ffmpeg.
    ASSERT_EQ(load_model(server, m_model).status, 200);

    EXPECT_EQ(expect_event_stream(send(transcription_request(server, sample("jfk.wav")))),
              std::vector<std::string>{"Hello"});
    // The same MP3 is transcribed when ffmpeg is there. Without it the answer is 415, not the 422
    // given for a file that cannot be decoded, so a client can tell a missing decoder from a bad
    // file.
    const Reply mp3 = send(transcription_request(server, sample("jfk.mp3")));
    EXPECT_EQ(mp3.status, 415) << mp3.body;
    EXPECT_EQ(mp3.error_code(), "unsupported_media");
}

TEST_F(NoltServerTest, SendsValidUtf8WhenWhisperSplitsACharacterBetweenSegments) {
    // The segment ends in the first byte of a two-byte character ("é" is C3 A9).
    TinyWhisperOptions options;
    // The model's second word is a lone lead byte with no continuation byte after it, so the
    // segment's raw text is not valid UTF-8.
    options.words = {" caf", "\xC3"};
    // Checks the generated model's text first, so that a failure further down points at the server
    // and not at the fixture.
    ASSERT_EQ(tiny_whisper_text(options), " caf\xC3");
    const auto model = m_dir / "split.bin";
    ASSERT_TRUE(write_tiny_whisper(model, options).ok());
    NoltServer server(m_tmp);
    ASSERT_EQ(load_model(server, model).status, 200);

    const Reply reply = send(transcription_request(server, sample("jfk.wav")));
    // The incomplete byte is replaced by U+FFFD, which is EF BF BD in UTF-8, and the leading space
    // is gone. Sent as it was, the byte would make the line invalid JSON, and the parser would
    // discard the event.
    EXPECT_EQ(expect_event_stream(reply), std::vector<std::string>{"caf\xEF\xBF\xBD"});
}

}  // namespace
}  // namespace orlavinth::test
