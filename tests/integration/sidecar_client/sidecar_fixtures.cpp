#include "sidecar_fixtures.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <fstream>
#include <thread>

namespace orlavinth::test {

FakeSidecar::FakeSidecar(const nlohmann::json& config) : m_binary(m_dir / "nolt") {
    std::filesystem::create_symlink(FAKE_NOLT_BINARY, m_binary);
    configure(config);
}

void FakeSidecar::configure(const nlohmann::json& config) const {
    std::ofstream(m_dir / "fake_nolt.json") << config.dump();
}

std::vector<std::string> FakeSidecar::log() const {
    std::vector<std::string> lines;
    std::ifstream in(m_dir / "fake_nolt.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool FakeSidecar::wait_for_log(const std::string& prefix) const {
    return eventually([&] {
        for (const auto& line : log()) {
            if (line.starts_with(prefix)) return true;
        }
        return false;
    });
}

Result<std::unique_ptr<nolt::NoltProcess>> FakeSidecar::spawn(const nolt::SpawnSettings& settings) const {
    return nolt::spawn_nolt(m_binary, std::nullopt, std::nullopt, settings);
}

std::function<Result<std::unique_ptr<nolt::NoltProcess>>()> FakeSidecar::starter() const {
    return [this] { return spawn(); };
}

bool process_gone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

Result<void> RecordingBus::emit(std::string_view name, const platform::Json& payload, platform::EventTarget target) {
    const std::lock_guard lock(m_mutex);
    m_emitted.push_back({std::string(name), payload, target});
    return {};
}

platform::ListenerId RecordingBus::listen(std::string name, platform::EventHandler handler) {
    const std::lock_guard lock(m_mutex);
    const platform::ListenerId id = m_next++;
    m_listeners.emplace(id, std::make_pair(std::move(name), std::move(handler)));
    return id;
}

void RecordingBus::unlisten(platform::ListenerId id) {
    const std::lock_guard lock(m_mutex);
    m_listeners.erase(id);
}

bool RecordingBus::has_window(std::string_view label) const {
    return label == "main" || label == "dict" || label == "pip";
}

void RecordingBus::raise(const std::string& name, const std::string& payload_json) {
    std::vector<platform::EventHandler> handlers;
    {
        const std::lock_guard lock(m_mutex);
        for (const auto& [id, entry] : m_listeners) {
            if (entry.first == name) handlers.push_back(entry.second);
        }
    }
    for (const auto& handler : handlers) handler(payload_json);
}

std::size_t RecordingBus::listener_count(const std::string& name) const {
    const std::lock_guard lock(m_mutex);
    std::size_t n = 0;
    for (const auto& [id, entry] : m_listeners) n += entry.first == name ? 1U : 0U;
    return n;
}

std::vector<RecordingBus::Emitted> RecordingBus::emitted() const {
    const std::lock_guard lock(m_mutex);
    return m_emitted;
}

std::vector<std::string> RecordingBus::seen_by_main() const {
    std::vector<std::string> out;
    for (const auto& e : emitted()) out.push_back(e.name + " " + e.payload.dump());
    return out;
}

Result<void> RecordingTaskbar::set_progress(const platform::ProgressRequest& request) {
    const std::lock_guard lock(m_mutex);
    m_requests.push_back(request);
    return {};
}

std::vector<platform::ProgressRequest> RecordingTaskbar::requests() const {
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

bool RecordingTaskbar::cleared() const {
    const std::lock_guard lock(m_mutex);
    return !m_requests.empty() && m_requests.back().state == platform::ProgressState::none &&
           m_requests.back().value == 0U;
}

TestApp::TestApp() {
    states.manage<platform::TaskbarProgress>(taskbar);
    states.manage<setup::NoltState>(nolt_state);
}

}  // namespace orlavinth::test
