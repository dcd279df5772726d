// Runs the real nolt binary for a test and talks to it the way the app does: HTTP through the app's libcurl client
// (no proxy), uploads as multipart forms, NDJSON events read line by line.
#pragma once

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/http_client.hpp"
#include "base/process.hpp"

namespace orlavinth::test {

std::filesystem::path nolt_binary();
std::filesystem::path sample(const char* name);  // jfk.wav, jfk.mp3

// `nolt serve --port 0`, with TMPDIR pointed at `tmp_dir` and `env` applied on top. Stops it when destroyed.
class NoltServer {
public:
    NoltServer(const std::filesystem::path& tmp_dir, std::vector<process::EnvVar> env = {});
    ~NoltServer();
    NoltServer(const NoltServer&) = delete;
    NoltServer& operator=(const NoltServer&) = delete;

    std::uint16_t port() const { return m_port; }
    std::string url(const std::string& path) const;
    // Everything written to stdout so far, and the stderr lines so far.
    std::string stdout_bytes() const;
    std::vector<std::string> stderr_lines() const;
    process::Child& child() { return *m_child; }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_output;
    std::string m_stdout;
    std::vector<std::string> m_stderr;
    std::optional<process::Child> m_child;
    std::uint16_t m_port = 0;
};

struct Reply {
    int status = 0;
    std::string body;
    http::Response response;

    nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
    std::string error_code() const;
    std::string error_message() const;
};

// The options of the app's sidecar client: no proxy, no time-out.
http::Options sidecar_options();

Reply send(const http::Request& request, const http::Options& options = sidecar_options());
Reply load_model(const NoltServer& server, const std::filesystem::path& model);
Reply post_json(const NoltServer& server, const std::string& path, const std::string& body);

// The form the app sends: file, stream=true, then the given text parts.
http::Request transcription_request(const NoltServer& server, const std::filesystem::path& audio,
                                    const std::vector<std::pair<std::string, std::string>>& parts = {});

// The body's lines, each of which must end in "\n", parsed as JSON (a line that is no JSON becomes discarded).
std::vector<nlohmann::json> event_lines(const std::string& body, bool& all_terminated);

// Names of the entries in `dir`.
std::vector<std::string> folder_entries(const std::filesystem::path& dir);

}  // namespace orlavinth::test
