// The application started as a user starts it, with every folder it writes inside the test's own folder, and
// readers for what it leaves there.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::test {

inline constexpr const char* k_identifier = "com.orlavinth.app";
// Only keeps a broken run from hanging the suite; nothing is expected to take this long.
inline constexpr std::chrono::milliseconds k_patience{60000};

// Polls `done` until it holds; false when `bound` passed first.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds bound = k_patience);

// One line of the JSON-lines log file.
struct LogEvent {
    std::string raw;
    bool parsed = false;
    std::vector<std::string> keys;  // top-level keys in file order
    std::string level;
    std::string target;
    std::string message;
    nlohmann::json fields;
};

bool has_message(const std::vector<LogEvent>& events, std::string_view message);

// HOME, the XDG folders and TMPDIR of one application run.
class AppHome {
public:
    AppHome();

    const std::filesystem::path& root() const { return m_dir.path(); }
    std::filesystem::path config_folder() const { return m_dir / "config" / k_identifier; }
    std::filesystem::path data_folder() const { return m_dir / "data" / k_identifier; }
    std::filesystem::path temp_base() const { return m_dir / "tmp"; }

    // Every file in the configuration folder whose name begins with "log_".
    std::vector<std::filesystem::path> log_files() const;
    // The complete lines of the only log file; empty while there is none.
    std::vector<LogEvent> log_events() const;

    std::vector<process::EnvVar> env(const std::string& bus_address) const;

private:
    TempDir m_dir;
};

class RunningApp {
public:
    RunningApp(const AppHome& home, const std::string& bus_address, const std::vector<std::string>& args = {},
               std::vector<process::EnvVar> extra_env = {});

    pid_t pid() const { return m_child->pid(); }
    // Reaps the app when it has ended.
    bool running();
    // How it ended; nullopt when it still runs after `bound`.
    std::optional<process::ExitStatus> wait_for_exit(std::chrono::milliseconds bound = k_patience);
    // SIGTERM, then SIGKILL when it does not end; how it ended.
    process::ExitStatus terminate();

    bool printed_line(std::string_view line) const;
    // Everything it wrote so far, for failure messages.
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

}  // namespace orlavinth::test
