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
    // Opening truncates the file, so a new script replaces the old one whole. The temporary stream
    // closes at the end of this statement, so a child spawned next finds the full text.
    std::ofstream(m_dir / "fake_nolt.json") << config.dump();
}

std::vector<std::string> FakeSidecar::log() const {
    std::vector<std::string> lines;
    std::ifstream in(m_dir / "fake_nolt.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool FakeSidecar::logged(const std::string& prefix) const {
    for (const auto& line : log()) {
        if (line.starts_with(prefix)) return true;
    }
    return false;
}

bool FakeSidecar::wait_for_log(const std::string& prefix) const {
    return eventually([&] { return logged(prefix); });
}

Result<std::unique_ptr<sidecar_client::NoltProcess>> FakeSidecar::spawn(
    const sidecar_client::SpawnSettings& settings) const {
    return sidecar_client::spawn_nolt(m_binary, std::nullopt, std::nullopt, settings);
}

std::function<Result<std::unique_ptr<sidecar_client::NoltProcess>>()> FakeSidecar::starter() const {
    // Holds a plain pointer to this object, which must outlive every copy of the starter.
    return [this] { return spawn(); };
}

bool process_gone(pid_t pid) {
    // Signal 0 only asks whether the pid exists. A child that has ended but is not yet reaped
    // still counts as present.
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

std::vector<std::string> seen_by_main(const RecordingEvents& bus) {
    std::vector<std::string> out;
    for (const auto& e : bus.emitted()) out.push_back(e.name + " " + e.payload.dump());
    return out;
}

TestApp::TestApp() {
    states.manage<platform::TaskbarProgress>(taskbar);
    states.manage<sidecar_client::NoltState>(nolt_state);
}

}  // namespace orlavinth::test
