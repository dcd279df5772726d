// Stopping a transcription part-way: a client that goes away (the app releases the stream on abort) and a server
// told to end (SIGTERM) must both stop the inference at once, not after the rest of a long file.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/whisper/tiny_whisper.hpp"
#include "nolt_harness.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::test {
namespace {

class NoltLongTranscription : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(m_tmp);
        // Real base-model dimensions: every 30-s window costs a real encoder pass.
        ASSERT_TRUE(write_tiny_whisper(m_model, tiny_whisper_options(WhisperShape::Base)).ok());
        // Ten minutes of noise: twenty windows.
        const ChildResult made = run_child({"/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                            "anoisesrc=d=600:r=16000:a=0.1", "-c:a", "pcm_s16le", m_long.string()});
        ASSERT_TRUE(made.succeeded()) << made.err;
        m_server.emplace(m_tmp, std::vector<process::EnvVar>{{"NOLT_LOG", "info"}});
        ASSERT_EQ(load_model(*m_server, m_model).status, 200);
    }

    // The percentage at which the server logged the transcription as aborted; nullopt when it did not.
    std::optional<int> aborted_at() const {
        const std::string prefix = "I transcription aborted at ";
        for (const std::string& line : m_server->stderr_lines()) {
            if (line.rfind(prefix, 0) == 0 && line.back() == '%') return std::stoi(line.substr(prefix.size()));
        }
        return std::nullopt;
    }

    void expect_no_error_lines() const {
        // Whisper reports a stop as errors; it is no failure and stays out of the stderr the app keeps.
        for (const std::string& l : m_server->stderr_lines()) EXPECT_NE(l.rfind("E ", 0), 0u) << l;
    }

    TempDir m_dir;
    std::filesystem::path m_tmp = m_dir / "tmp";
    std::filesystem::path m_model = m_dir / "ggml-base.bin";
    std::filesystem::path m_long = m_dir / "long.wav";
    std::optional<NoltServer> m_server;
};

TEST_F(NoltLongTranscription, DisconnectingStopsTheInferenceAndTheServerGoesOnServing) {
    // Read until the first event (the inference has started), then drop the connection.
    std::string received;
    http::Options reader = sidecar_options();
    reader.body_sink = [&](std::string_view chunk) {
        received.append(chunk);
        return received.find('\n') == std::string::npos;
    };
    const http::Client client(sidecar_options());
    const auto dropped = client.send(transcription_request(*m_server, m_long), reader);
    ASSERT_FALSE(dropped.ok()) << "the client stopped the transfer";
    EXPECT_EQ(received.substr(0, received.find('\n')), R"({"type":"progress","progress":0})");

    // The next transcription gets its turn only once the long one has ended.
    const Reply next = send(transcription_request(*m_server, sample("jfk.wav")));
    EXPECT_EQ(next.status, 200);
    EXPECT_NE(next.body.find(R"({"type":"result","text":"Hello"})"), std::string::npos) << next.body;

    const std::optional<int> percent = aborted_at();
    ASSERT_TRUE(percent.has_value()) << "the long transcription was not aborted";
    EXPECT_LT(*percent, 100);
    expect_no_error_lines();
}

TEST_F(NoltLongTranscription, SigtermAbortsTheInferenceEndsTheStreamWithAnErrorAndExitsWithZero) {
    std::mutex mutex;
    std::condition_variable first_line;
    std::string received;
    std::thread client_thread([&] {
        http::Options reader = sidecar_options();
        reader.body_sink = [&](std::string_view chunk) {
            const std::lock_guard lock(mutex);
            received.append(chunk);
            first_line.notify_all();
            return true;
        };
        const http::Client client(sidecar_options());
        const auto streamed = client.send(transcription_request(*m_server, m_long), reader);
        EXPECT_TRUE(streamed.ok()) << "the body ends properly";
    });
    {
        std::unique_lock lock(mutex);
        first_line.wait(lock, [&] { return received.find('\n') != std::string::npos; });
    }
    ASSERT_EQ(::kill(m_server->child().pid(), SIGTERM), 0);
    client_thread.join();

    bool terminated = false;
    const std::vector<nlohmann::json> events = event_lines(received, terminated);
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(terminated);
    EXPECT_EQ(events.back().value("type", ""), "error") << received;
    EXPECT_EQ(events.back().value("code", ""), "transcription_failed");

    const auto status = m_server->child().wait();
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status->code(), std::optional<int>(0)) << status->describe();
    const std::optional<int> percent = aborted_at();
    ASSERT_TRUE(percent.has_value()) << "the long transcription was not aborted";
    EXPECT_LT(*percent, 100);
    expect_no_error_lines();
}

}  // namespace
}  // namespace orlavinth::test
