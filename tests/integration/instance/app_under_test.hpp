// The application started as a user starts it, with every folder it writes inside the test's own folder.
// (After the start-up tests' helper of the same name; this one also keeps the order of printed lines.)
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "process.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::test {

inline constexpr const char* k_identifier = "com.orlavinth.app";
// Only keeps a broken run from hanging the suite; nothing is expected to take this long.
inline constexpr std::chrono::milliseconds k_patience{60000};

// Polls `done` until it holds; false when `bound` passed first.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds bound = k_patience);

struct LogEvent {
    std::string raw;
    std::string level;
    std::string target;
    std::string message;
};

// HOME, the XDG folders and TMPDIR of one application run. The configuration folder's name is not ASCII, so the
// log carries such text.
class AppHome {
public:
    AppHome();

    const std::filesystem::path& root() const { return m_dir.path(); }
    std::filesystem::path config_home() const { return m_dir / "conf-é"; }
    std::filesystem::path data_home() const { return m_dir / "data"; }
    std::filesystem::path config_folder() const { return config_home() / k_identifier; }

    // The only log file; empty path while there is none.
    std::filesystem::path log_file() const;
    // Its complete lines.
    std::vector<LogEvent> log_events() const;
    bool logged(std::string_view message) const;

    std::vector<process::EnvVar> env() const;

private:
    TempDir m_dir;
};

class RunningApp {
public:
    RunningApp(const AppHome& home, const std::vector<std::string>& args = {},
               std::vector<process::EnvVar> extra_env = {});
    ~RunningApp();
    RunningApp(const RunningApp&) = delete;
    RunningApp& operator=(const RunningApp&) = delete;

    // Also the id of its process group, which what it starts (its reporter) shares.
    pid_t pid() const { return m_child->pid(); }
    bool running();
    std::optional<process::ExitStatus> wait_for_exit(std::chrono::milliseconds bound = k_patience);

    std::vector<std::string> stdout_lines() const;
    std::string output() const;

private:
    struct Output {
        mutable std::mutex mutex;
        std::vector<std::string> stdout_lines;
        std::string all;
    };

    std::shared_ptr<Output> m_output = std::make_shared<Output>();
    std::optional<process::Child> m_child;
    std::optional<process::ExitStatus> m_status;
};

// Ends what is left of a process group (a crashed app's reporter) once it had `bound` to end by itself; whether
// it had ended by then.
bool group_ended(pid_t group, std::chrono::milliseconds bound);

}  // namespace orlavinth::test
