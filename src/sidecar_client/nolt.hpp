// The sidecar speech server as a child process: started with "serve --port 0", known by the port of its ready
// line, and killed and waited for when its handle goes. Its standard output and error are drained for its
// whole life; the start of its standard error is kept to explain failures.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/http_client.hpp"
#include "base/process.hpp"

namespace orlavinth::sidecar_client {

struct OutputCapture;

struct SpawnSettings {
    // How long the ready line may take; the child is killed when it does not come in time.
    std::chrono::milliseconds ready_timeout{std::chrono::seconds(30)};
    // Set for the child on top of the inherited environment (tests point TMPDIR into their own folder).
    std::vector<process::EnvVar> extra_env;
    // What the time limit is measured on; tests hold it still until the child has done what they wait for.
    std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };
};

// One running sidecar. Any thread may call any member.
class NoltProcess {
public:
    NoltProcess(process::Child child, std::uint16_t port, std::shared_ptr<OutputCapture> capture);
    // Kills the sidecar and waits for it to end.
    ~NoltProcess();
    NoltProcess(const NoltProcess&) = delete;
    NoltProcess& operator=(const NoltProcess&) = delete;
    NoltProcess(NoltProcess&&) = delete;
    NoltProcess& operator=(NoltProcess&&) = delete;

    std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:{port}".
    std::string base_url() const;
    // No proxy, a connect time-out and a stall limit (see sidecar_client()). Copies share its connections.
    const http::Client& client() const { return m_client; }
    pid_t pid() const { return m_child.pid(); }

    // The start of the sidecar's standard error (whole lines, at most about 8 KiB), trimmed.
    std::string captured_stderr() const;
    // Whether the sidecar still runs; a failed check counts as ended.
    bool is_running() const;
    // Kills the sidecar now, while others may still hold this handle; their requests to it fail.
    void kill() const;

private:
    mutable process::Child m_child;
    std::uint16_t m_port;
    std::shared_ptr<OutputCapture> m_capture;
    http::Client m_client;
};

std::string base_url(std::uint16_t port);

// The client every request to a sidecar goes through: no proxy, 10 s to connect, and an answer that sends nothing
// for 10 minutes fails.
http::Client sidecar_client();

// Starts `nolt serve --port 0` with NOLT_FFMPEG_PATH / NOLT_DIARIZE_PATH set for the paths given, and waits for
// its ready line. Blocks the calling thread; on failure the child is killed before its standard error is read.
Result<std::unique_ptr<NoltProcess>> spawn_nolt(const std::filesystem::path& nolt,
                                                const std::optional<std::filesystem::path>& ffmpeg,
                                                const std::optional<std::filesystem::path>& diarize,
                                                const SpawnSettings& settings = {});

// spawn_nolt with the executables found beside the application (or on PATH).
Result<std::unique_ptr<NoltProcess>> start_nolt();

}  // namespace orlavinth::sidecar_client
