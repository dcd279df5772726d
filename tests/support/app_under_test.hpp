// The application started as a user starts it, with every folder it writes inside the test's own folder, and
// readers for what it leaves there: its log and its printed lines, in order.
#pragma once

#include <sys/types.h>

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

#include "base/process.hpp"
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

// HOME, the XDG folders and TMPDIR of one application run. The configuration folder's name is not ASCII, so the
// log and the paths the application handles carry such text.
class AppHome {
public:
    AppHome();

    const std::filesystem::path& root() const { return m_dir.path(); }
    std::filesystem::path config_home() const { return m_dir / "conf-é"; }
    std::filesystem::path data_home() const { return m_dir / "data"; }
    std::filesystem::path config_folder() const { return config_home() / k_identifier; }
    std::filesystem::path data_folder() const { return data_home() / k_identifier; }
    std::filesystem::path temp_base() const { return m_dir / "tmp"; }

    // Every file in the configuration folder whose name begins with "log_".
    std::vector<std::filesystem::path> log_files() const;
    // The only log file; empty path while there is none.
    std::filesystem::path log_file() const;
    // The complete lines of the only log file; empty while there is none.
    std::vector<LogEvent> log_events() const;
    bool logged(std::string_view message) const;

    std::vector<process::EnvVar> env() const;

private:
    TempDir m_dir;
};

// The session bus the application is to use, as an entry of its environment.
process::EnvVar session_bus(const std::string& address);

class RunningApp {
public:
    RunningApp(const AppHome& home, const std::vector<std::string>& args = {},
               std::vector<process::EnvVar> extra_env = {});
    // Ends the application if it still runs.
    ~RunningApp();
    RunningApp(const RunningApp&) = delete;
    RunningApp& operator=(const RunningApp&) = delete;

    // Also the id of its process group, which what it starts (web processes, its crash reporter) shares.
    pid_t pid() const { return m_child->pid(); }
    // Reaps the app when it has ended.
    bool running();
    // How it ended; nullopt when it still runs after `bound`.
    std::optional<process::ExitStatus> wait_for_exit(std::chrono::milliseconds bound = k_patience);
    // SIGTERM, then SIGKILL when it does not end; how it ended.
    process::ExitStatus terminate();

    std::vector<std::string> stdout_lines() const;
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

// Ends what is left of a process group (a crashed app's reporter) once it had `bound` to end by itself; whether
// it had ended by then.
bool group_ended(pid_t group, std::chrono::milliseconds bound);

}  // namespace orlavinth::test
