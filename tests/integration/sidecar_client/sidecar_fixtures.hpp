// What the sidecar client's tests share: the scripted fake sidecar in a folder of the test's own, and an
// application handle over an event bus and a task bar that record.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/app_handle.hpp"
#include "platform/events.hpp"
#include "platform/taskbar.hpp"
#include "sidecar_client/nolt.hpp"
#include "sidecar_client/nolt_state.hpp"
#include "support/fake_app.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::test {

// `nolt` in a temporary folder, linked to the fake, with its script beside it.
class FakeSidecar {
public:
    explicit FakeSidecar(const nlohmann::json& config = nlohmann::json::object());

    void configure(const nlohmann::json& config) const;
    const std::filesystem::path& binary() const { return m_binary; }
    const std::filesystem::path& folder() const { return m_dir.path(); }
    // Lines of the fake's log so far.
    std::vector<std::string> log() const;
    // Whether a log line starts with `prefix` yet.
    bool logged(const std::string& prefix) const;
    // Waits (bounded) until a log line starts with `prefix`; whether one did.
    bool wait_for_log(const std::string& prefix) const;

    Result<std::unique_ptr<sidecar_client::NoltProcess>> spawn(
        const sidecar_client::SpawnSettings& settings = {}) const;
    // A starter for the sidecar state that spawns this fake.
    std::function<Result<std::unique_ptr<sidecar_client::NoltProcess>>()> starter() const;

private:
    TempDir m_dir;
    std::filesystem::path m_binary;
};

// Whether a process with this pid is gone (reaped, or never existed).
bool process_gone(pid_t pid);
// Waits (bounded) until `condition` holds; whether it did. For synchronisation only, never for timing.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10));

// The events the main window received, in order: "transcribe_progress 10.0", "new_segment {...}".
std::vector<std::string> seen_by_main(const RecordingEvents& bus);

// An application handle over the recording bus and task bar, with the sidecar state registered.
struct TestApp {
    TestApp();

    RecordingEvents bus;
    std::shared_ptr<RecordingTaskbar> taskbar = std::make_shared<RecordingTaskbar>();
    platform::StateRegistry states;
    NoMainLoop main_loop;
    platform::AppHandle app{bus, states, main_loop};
    std::shared_ptr<sidecar_client::NoltState> nolt_state = std::make_shared<sidecar_client::NoltState>();
};

}  // namespace orlavinth::test
