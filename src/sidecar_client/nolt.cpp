#include "sidecar_client/nolt.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "base/logging.hpp"
#include "base/text_trim.hpp"
#include "base/utf8_text.hpp"
#include "sidecar_client/log_targets.hpp"
#include "sidecar_client/nolt_binaries.hpp"
#include "sidecar_client/nolt_ready.hpp"

namespace orlavinth::sidecar_client {

namespace {

// Lines are stored while the buffer holds at most this many bytes, so it ends below 8 KiB plus one line.
constexpr std::size_t k_stderr_keep = 8191;
// How often the handshake looks whether a silent child has ended.
constexpr std::chrono::milliseconds k_exit_poll{50};

}  // namespace

// What the output readers share with the handshake and the handle. Callbacks run on the child's reader thread.
struct OutputCapture {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<std::string> ready_line;  // the first standard-output line, as read
    bool stdout_quiet = false;              // a line that was not UTF-8 ended the logging of standard output
    std::optional<std::string> first_stderr_line;
    std::string stderr_buffer;
    bool stderr_quiet = false;

    void on_stdout(std::string_view bytes) {
        std::unique_lock lock(mutex);
        if (!ready_line) {
            ready_line.emplace(bytes);
            lock.unlock();
            ready.notify_all();
            return;
        }
        if (stdout_quiet) return;
        if (!is_valid_utf8(bytes)) {
            stdout_quiet = true;
            return;
        }
        lock.unlock();
        logging::trace(k_nolt_target, fmt::format("nolt stdout: {}", trim_white_space(bytes)));
    }

    // The reader keeps draining after a line that is not UTF-8 (so the sidecar never blocks on a full pipe);
    // such a line only ends what is logged and kept.
    void on_stderr(std::string_view bytes) {
        std::unique_lock lock(mutex);
        if (!first_stderr_line) first_stderr_line = std::string(bytes) + "\n";
        if (stderr_quiet) return;
        if (!is_valid_utf8(bytes)) {
            stderr_quiet = true;
            return;
        }
        if (stderr_buffer.size() <= k_stderr_keep) {
            stderr_buffer.append(bytes);
            stderr_buffer.push_back('\n');
        }
        lock.unlock();
        logging::debug(k_nolt_target, fmt::format("nolt stderr: {}", trim_white_space(bytes)));
    }
};

std::string base_url(std::uint16_t port) {
    return fmt::format("http://127.0.0.1:{}", port);
}

http::Client sidecar_client() {
    http::Options options = http::default_options();
    options.allowed_schemes = {"http"};
    options.proxy = http::ProxyUse::off;
    // The sidecar is on this machine: a connection takes no time, and an answer silent for minutes (a model load
    // reads at disk speed) comes from a stuck sidecar. Transcriptions lift the stall limit; see run_transfer.
    options.connect_timeout = std::chrono::seconds(10);
    options.low_speed = http::LowSpeedLimit::on;
    options.low_speed_bytes = 1;
    options.low_speed_window = std::chrono::minutes(10);
    return http::Client(std::move(options));
}

NoltProcess::NoltProcess(process::Child child, std::uint16_t port, std::shared_ptr<OutputCapture> capture)
    : m_child(std::move(child)), m_port(port), m_capture(std::move(capture)), m_client(sidecar_client()) {}

NoltProcess::~NoltProcess() {
    logging::debug(k_nolt_target, "killing nolt process");
    m_child.kill();
}

std::string NoltProcess::base_url() const {
    return sidecar_client::base_url(m_port);
}

std::string NoltProcess::captured_stderr() const {
    const std::lock_guard lock(m_capture->mutex);
    return std::string(trim_white_space(m_capture->stderr_buffer));
}

bool NoltProcess::is_running() const {
    Result<std::optional<process::ExitStatus>> status = m_child.try_wait();
    return status.ok() && !status->has_value();
}

void NoltProcess::kill() const {
    logging::debug(k_nolt_target, "killing nolt process");
    m_child.kill();
}

namespace {

enum class Handshake { line, ended, timed_out };

// Waits for the first standard-output line, the end of the child, or the time limit.
Handshake wait_for_ready_line(process::Child& child, OutputCapture& capture, const SpawnSettings& settings) {
    const auto deadline = settings.clock() + settings.ready_timeout;
    const auto has_line = [&capture] { return capture.ready_line.has_value(); };
    for (;;) {
        // Read outside the lock: the clock may be slow, and the readers need the lock meanwhile.
        const std::chrono::steady_clock::duration left = deadline - settings.clock();
        {
            std::unique_lock lock(capture.mutex);
            if (has_line()) return Handshake::line;
            if (left <= std::chrono::steady_clock::duration::zero()) return Handshake::timed_out;
            const std::chrono::steady_clock::duration poll = k_exit_poll;
            if (capture.ready.wait_for(lock, std::min(left, poll), has_line)) return Handshake::line;
        }
        // Reaping waits for the reader, so a line written just before the end has arrived by now.
        Result<std::optional<process::ExitStatus>> status = child.try_wait();
        if (status.ok() && !status->has_value()) continue;
        const std::lock_guard lock(capture.mutex);
        return has_line() ? Handshake::line : Handshake::ended;
    }
}

std::string seconds_text(std::chrono::milliseconds duration) {
    return fmt::format("{:g} s", static_cast<double>(duration.count()) / 1000.0);
}

// The diagnostic of a failed start, read only after the child is gone so that nothing can block on it.
std::string diagnostic_after_kill(process::Child& child, OutputCapture& capture) {
    child.kill();
    const std::lock_guard lock(capture.mutex);
    return stderr_diagnostic(capture.first_stderr_line.value_or(""));
}

Error read_failure(std::string detail, const std::string& diagnostic) {
    if (!diagnostic.empty()) {
        return Error(fmt::format("failed to read nolt ready signal: {}\n\nnolt stderr: {}", detail,
                                 trim_white_space(diagnostic)));
    }
    return Error(std::move(detail)).context("failed to read nolt ready signal");
}

Error parse_failure(const std::string& reader_message, const std::string& diagnostic) {
    std::string message = "failed to parse nolt ready signal: " + reader_message;
    if (!diagnostic.empty()) message += "\n\nnolt stderr: " + std::string(trim_white_space(diagnostic));
    return Error(std::move(message));
}

}  // namespace

Result<std::unique_ptr<NoltProcess>> spawn_nolt(const std::filesystem::path& nolt,
                                                const std::optional<std::filesystem::path>& ffmpeg,
                                                const std::optional<std::filesystem::path>& diarize,
                                                const SpawnSettings& settings) {
    logging::debug(k_nolt_target, fmt::format("spawning nolt at {}", nolt.string()));
    auto capture = std::make_shared<OutputCapture>();
    process::SpawnOptions options = process::default_spawn_options();
    options.env = settings.extra_env;
    // The engines' worker threads otherwise spin while they wait: on a busy machine that makes a decode several
    // times slower. A choice the user made in the environment stands.
    if (std::getenv("OMP_WAIT_POLICY") == nullptr) options.env.push_back({"OMP_WAIT_POLICY", "passive"});
    if (ffmpeg) {
        logging::debug(k_nolt_target, fmt::format("setting NOLT_FFMPEG_PATH={}", ffmpeg->string()));
        options.env.push_back({"NOLT_FFMPEG_PATH", ffmpeg->string()});
    }
    if (diarize) {
        logging::debug(k_nolt_target, fmt::format("setting NOLT_DIARIZE_PATH={}", diarize->string()));
        options.env.push_back({"NOLT_DIARIZE_PATH", diarize->string()});
    }
    options.stdout_sink = process::OutputSink::lines([capture](std::string_view line) { capture->on_stdout(line); });
    options.stderr_sink = process::OutputSink::lines([capture](std::string_view line) { capture->on_stderr(line); });
    // Its own group, so a kill also ends the ffmpeg it may be running.
    options.group = process::ProcessGroup::new_group;

    Result<process::Child> child = process::Child::spawn({nolt.string(), "serve", "--port", "0"}, std::move(options));
    if (!child) return std::move(child).error().context("failed to spawn nolt binary");

    const Handshake outcome = wait_for_ready_line(*child, *capture, settings);
    if (outcome == Handshake::timed_out) {
        const std::string diagnostic = diagnostic_after_kill(*child, *capture);
        return read_failure("no ready line within " + seconds_text(settings.ready_timeout), diagnostic);
    }
    std::string line;
    {
        const std::lock_guard lock(capture->mutex);
        line = capture->ready_line.value_or("");
    }
    if (!is_valid_utf8(line)) {
        const std::string diagnostic = diagnostic_after_kill(*child, *capture);
        return read_failure("stream did not contain valid UTF-8", diagnostic);
    }
    Result<std::uint16_t> port = parse_ready_signal(trim_white_space(line));
    if (!port) {
        const std::string diagnostic = diagnostic_after_kill(*child, *capture);
        return parse_failure(port.error().message(), diagnostic);
    }
    logging::debug(k_nolt_target, fmt::format("nolt ready on port {}", *port));
    return std::make_unique<NoltProcess>(std::move(*child), *port, std::move(capture));
}

Result<std::unique_ptr<NoltProcess>> start_nolt() {
    std::filesystem::path binary = ORL_TRY(find_nolt_binary());
    const std::optional<std::filesystem::path> ffmpeg = find_nolt_ffmpeg();
    const std::optional<std::filesystem::path> diarize = find_nolt_diarize_binary();
    return spawn_nolt(binary, ffmpeg, diarize);
}

}  // namespace orlavinth::sidecar_client
