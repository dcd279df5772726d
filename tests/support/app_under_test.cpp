/*
 * Starts the application as a child process inside the test's own folder tree and reads back what
 * it leaves there. AppHome creates the folders and turns them into environment entries, which
 * RunningApp hands to the spawned process ahead of the caller's extra ones. Sinks collect printed
 * lines in a buffer under a mutex, while the log is read afresh from disk at each query. Once the
 * process is reaped its status is kept, and later calls answer from it. The bounded waits share
 * one polling helper; terminate() instead blocks until the process has ended.
 */
#include "support/app_under_test.hpp"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace orlavinth::test {
namespace fs = std::filesystem;

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    const auto give_up = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        // One last check after the deadline: the condition may have come true during the sleep.
        // With a zero bound, `done` can therefore still run twice.
        if (std::chrono::steady_clock::now() > give_up) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

bool has_message(const std::vector<LogEvent>& events, std::string_view message) {
    return std::any_of(events.begin(), events.end(), [&](const LogEvent& e) { return e.message == message; });
}

// The runtime folder gets mode 0700 because the XDG base directory specification wants it open to
// its owner alone, and create_directories() leaves the mode to the umask.
AppHome::AppHome() {
    for (const fs::path& folder :
         {m_dir / "home", config_home(), data_home(), m_dir / "cache", m_dir / "state", m_dir / "runtime", temp_base()})
        fs::create_directories(folder);
    ::chmod((m_dir / "runtime").c_str(), 0700);
}

std::vector<fs::path> AppHome::log_files() const {
    std::vector<fs::path> found;
    // With an error code, a configuration folder that does not exist yet gives an empty list
    // instead of an exception, so a test may poll before the application has created it.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(config_folder(), ec))
        if (entry.path().filename().string().starts_with("log_")) found.push_back(entry.path());
    return found;
}

fs::path AppHome::log_file() const {
    const auto files = log_files();
    // Two or more files give an empty path as well, so log_events() is then empty and logged()
    // false, just as before the first file appears.
    return files.size() == 1 ? files.front() : fs::path();
}

std::vector<LogEvent> AppHome::log_events() const {
    const fs::path file = log_file();
    if (file.empty()) return {};
    std::ifstream in(file, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    // One snapshot of the file: lines the application appends from here on are seen by the next
    // call.
    const std::string text = whole.str();

    std::vector<LogEvent> events;
    // Start of the current line. For "a\nbc\nd" the loop takes "a" at 0 to 1, then "bc" at 2 to 4,
    // and leaves "d" out.
    size_t begin = 0;
    // A line without its "\n" is still being written.
    for (size_t end = text.find('\n'); end != std::string::npos; begin = end + 1, end = text.find('\n', begin)) {
        LogEvent event;
        event.raw = text.substr(begin, end - begin);
        // The ordered type keeps the keys as the file has them, where plain nlohmann::json would
        // sort them. The last argument turns off exceptions: malformed text gives a discarded
        // value, which is no object, so the event keeps only `raw` and `parsed` stays false.
        const auto json = nlohmann::ordered_json::parse(event.raw, nullptr, false);
        if (json.is_object()) {
            event.parsed = true;
            for (const auto& [key, value] : json.items()) event.keys.push_back(key);
            event.level = json.value("level", "");
            event.target = json.value("target", "");
            if (json.contains("fields") && json["fields"].is_object()) {
                // Going through text converts the ordered value to the plain json type that
                // LogEvent holds.
                event.fields = nlohmann::json::parse(json["fields"].dump());
                event.message = event.fields.value("message", "");
            }
        }
        // Added even when the line did not parse, so there is one event for each complete line and
        // a test can spot bad ones.
        events.push_back(std::move(event));
    }
    return events;
}

bool AppHome::logged(std::string_view message) const {
    return has_message(log_events(), message);
}

std::vector<process::EnvVar> AppHome::env() const {
    // An entry with a value sets the variable for the child; one with std::nullopt removes it,
    // even if the test's own environment has it.
    return {
        {"HOME", (m_dir / "home").string()},
        {"XDG_CONFIG_HOME", config_home().string()},
        {"XDG_DATA_HOME", data_home().string()},
        {"XDG_CACHE_HOME", (m_dir / "cache").string()},
        {"XDG_STATE_HOME", (m_dir / "state").string()},
        {"XDG_RUNTIME_DIR", (m_dir / "runtime").string()},
        {"TMPDIR", temp_base().string()},
        {"NO_AT_BRIDGE", "1"},
        // Outside services the application reaches on its own (the front end's voice-activity model at start): a
        // dead loopback port, as the test desktop lets nothing else through.
        {"ORLAVINTH_MODEL_HUB_ORIGIN", "http://127.0.0.1:9"},
        {"ORLAVINTH_CODE_HOST_ORIGIN", "http://127.0.0.1:9"},
        {"ORLAVINTH_CODE_HOST_API_ORIGIN", "http://127.0.0.1:9"},
        {"ORLAVINTH_MYMEMORY_ORIGIN", "http://127.0.0.1:9"},
        {"ORLAVINTH_GOOGLE_TRANSLATE_ORIGIN", "http://127.0.0.1:9"},
        {"ORLAVINTH_ONLINE_PROBES", "127.0.0.1:9"},
        // The defaults are under test: nothing of the caller's may change them.
        {"ORLAVINTH_LOG", std::nullopt},
        {"ORLAVINTH_TEST_HOOKS", std::nullopt},
        {"ORLAVINTH_STARTUP_PROBE", std::nullopt},
        {"ORLAVINTH_CRASH_REPORTER", std::nullopt},
        {"WEBKIT_INSPECTOR_SERVER", std::nullopt},
    };
}

process::EnvVar session_bus(const std::string& address) {
    return {"DBUS_SESSION_BUS_ADDRESS", address};
}

RunningApp::RunningApp(const AppHome& home, const std::vector<std::string>& args,
                       std::vector<process::EnvVar> extra_env) {
    std::vector<std::string> argv{(fs::path(test_env("ORLAVINTH_BIN_DIR")) / "orlavinth").string()};
    argv.insert(argv.end(), args.begin(), args.end());

    process::SpawnOptions options;
    options.working_dir = home.root();
    options.env = home.env();
    options.env.insert(options.env.end(), std::make_move_iterator(extra_env.begin()),
                       std::make_move_iterator(extra_env.end()));
    // Its web processes and its crash reporter are its children: a new group lets a kill reach them too.
    options.group = process::ProcessGroup::new_group;
    // The sinks hold their own reference to the buffer and do not capture `this`, so the buffer
    // lives as long as either sink does.
    auto output = m_output;
    options.stdout_sink = process::OutputSink::lines([output](std::string_view line) {
        const std::lock_guard lock(output->mutex);
        output->stdout_lines.emplace_back(line);
        output->all.append(line).append("\n");
    });
    // Stderr goes only into the combined text, so stdout_lines() and printed_line() do not see it.
    // Both sinks append a line and its "\n" under the same lock, which keeps lines from the two
    // streams whole.
    options.stderr_sink = process::OutputSink::lines([output](std::string_view line) {
        const std::lock_guard lock(output->mutex);
        output->all.append(line).append("\n");
    });
    auto child = process::Child::spawn(argv, std::move(options));
    if (!child) throw std::runtime_error("cannot start " + argv.front() + ": " + child.error().message());
    m_child.emplace(std::move(child).value());
}

RunningApp::~RunningApp() {
    // Once a status is stored the process has been reaped and its id may belong to another one, so
    // no signal is sent.
    if (m_child && !m_status) m_child->kill(process::KillMode::graceful);
}

bool RunningApp::running() {
    if (m_status) return false;
    auto status = m_child->try_wait();
    // Two layers: the outer one says whether the query worked, the inner one whether the process
    // has ended. If either is empty, m_status stays unset and the answer is "running".
    if (status && *status) m_status = **status;
    return !m_status.has_value();
}

std::optional<process::ExitStatus> RunningApp::wait_for_exit(std::chrono::milliseconds bound) {
    // The result can be dropped: running() stores the status when it sees the end, so an empty
    // m_status already means the bound passed.
    eventually([this] { return !running(); }, bound);
    return m_status;
}

process::ExitStatus RunningApp::terminate() {
    // If the application has already been reaped, the stored status is returned and nothing is
    // signalled, so a repeated call is harmless.
    if (!m_status) {
        m_child->kill(process::KillMode::graceful);
        auto status = m_child->wait();
        if (!status) throw std::runtime_error("lost the app's status: " + status.error().message());
        m_status = *status;
    }
    return *m_status;
}

std::vector<std::string> RunningApp::stdout_lines() const {
    const std::lock_guard lock(m_output->mutex);
    return m_output->stdout_lines;
}

bool RunningApp::printed_line(std::string_view line) const {
    const std::lock_guard lock(m_output->mutex);
    // Compares whole lines: "ready" does not match a printed "ready now".
    return std::find(m_output->stdout_lines.begin(), m_output->stdout_lines.end(), line) !=
           m_output->stdout_lines.end();
}

std::string RunningApp::output() const {
    const std::lock_guard lock(m_output->mutex);
    return m_output->all;
}

bool group_ended(pid_t group, std::chrono::milliseconds bound) {
    // Signal 0 only tests for existence, and the negative id addresses the whole group. Any error
    // but ESRCH, such as EPERM, means that members remain. An ended but unreaped process still
    // counts, so the application has to be reaped first.
    const auto gone = [group] { return ::kill(-group, 0) != 0 && errno == ESRCH; };
    const bool ended = eventually(gone, bound);
    if (!ended) ::kill(-group, SIGKILL);
    return ended;
}

}  // namespace orlavinth::test
