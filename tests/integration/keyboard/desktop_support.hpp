// Helpers for tests on the test desktop: the application's commands called as the front end calls them, the
// recorded events, and the text-field program that keystrokes are typed into.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/process.hpp"
#include "platform/linux/main_loop.hpp"
#include "support/invoke.hpp"

namespace orlavinth::test {

using namespace std::chrono_literals;
using platform::Json;

// Runs the default main context until `done` or until `limit` has passed; returns `done()`.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s);

// The application's commands behind the real dispatcher, with this thread as the main thread.
// Construct on the thread that pumps the main context.
class MainThreadCommands {
public:
    // Calls a command from the window "main" and runs the main context until it has replied.
    Answer call(std::string command, Json args = Json::object());
    RecordingEvents& events() { return m_app.events(); }

private:
    platform::gtk::GtkMainLoop m_loop;
    Invoker m_app{{.main_loop = &m_loop}};
};

// The text-field program, running until the object goes away; its window has the keyboard focus once the
// constructor returns. Requests run this thread's main context while they wait, so the clipboard keeps
// being served.
class FieldApp {
public:
    FieldApp();
    ~FieldApp();
    FieldApp(const FieldApp&) = delete;
    FieldApp& operator=(const FieldApp&) = delete;

    // Sends one command line and returns the answer line.
    std::string request(const std::string& line);
    // Sends one command line whose answer comes later (watch).
    void send(const std::string& line);
    // Waits for an answer line that was not asked for (READY, REACHED ...).
    std::string next_line(std::chrono::milliseconds limit = 10s);

    std::string text();
    void set_text(const std::string& text);
    void select_all();
    void set_clipboard(const std::string& text);
    std::optional<std::string> clipboard();

    // Waits until the field holds `expected`; returns what it holds in the end.
    std::string wait_for_text(const std::string& expected);

    pid_t pid() const { return m_child->pid(); }
    static std::string program_path();

private:
    struct Lines {
        std::mutex mutex;
        std::deque<std::string> lines;
        std::string errors;
    };
    std::shared_ptr<Lines> m_lines = std::make_shared<Lines>();
    std::optional<process::Child> m_child;
};

}  // namespace orlavinth::test
