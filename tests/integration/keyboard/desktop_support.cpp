/*
 * Drives the application's commands and a separate text-field process from one test thread, which
 * keeps serving the default main context while it waits. Each wait goes through pump_until, be it
 * for a command's reply, a line from the program or its exit. The program's output arrives in a
 * mutex-guarded queue that the output sinks fill and next_line empties; requests and answers are
 * paired by order alone.
 */
#include "desktop_support.hpp"

#include <gtest/gtest.h>

#include <glib.h>

#include <memory>
#include <thread>

#include "platform/dispatcher.hpp"

namespace orlavinth::test {

// The condition is tested before the deadline, so even a zero limit gives it one check. It is not
// called again once true, which lets next_line take a line off the queue inside it.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (g_main_context_iteration(nullptr, FALSE) == FALSE) std::this_thread::sleep_for(1ms);
    }
    return true;
}

Answer CommandHarness::call(std::string command, Json args) {
    // Shared with the reply callback, so a reply arriving after the time limit still has a place
    // to write to.
    auto answer = std::make_shared<std::optional<Answer>>();
    platform::Invocation inv{command, std::move(args), "main", platform::Reply([answer](bool ok, const Json& value) {
                                 *answer = Answer{ok, value};
                             })};
    const bool handled = platform::commands::dispatch(cmd::application_commands(), m_app, inv);
    EXPECT_TRUE(handled) << command;
    // An async command replies from a task that waits for this thread: keep the main context running.
    if (!pump_until([&] { return answer->has_value(); }, 30s)) {
        ADD_FAILURE() << command << " did not reply";
        return {};
    }
    return **answer;
}

std::string FieldApp::program_path() {
    return ORLAVINTH_TEXT_FIELD_APP;
}

FieldApp::FieldApp() {
    process::SpawnOptions options;
    options.stdin_mode = process::StdinMode::pipe;
    // The sinks hold the queue itself, not this object, so it lives as long as they do.
    options.stdout_sink = process::OutputSink::lines([lines = m_lines](std::string_view line) {
        const std::lock_guard lock(lines->mutex);
        lines->lines.emplace_back(line);
    });
    options.stderr_sink = process::OutputSink::chunks([lines = m_lines](std::string_view bytes) {
        const std::lock_guard lock(lines->mutex);
        lines->errors.append(bytes);
    });
    Result<process::Child> child = process::Child::spawn({program_path()}, std::move(options));
    if (!child) {
        ADD_FAILURE() << child.error().message();
        return;
    }
    m_child.emplace(std::move(child).value());
    const std::string ready = next_line();
    EXPECT_EQ(ready, "READY") << "the text field never got the focus";
}

FieldApp::~FieldApp() {
    if (!m_child) return;
    // End of input makes the program quit its main loop. A failed status query also ends the wait,
    // and the kill covers a program still running after 5 s.
    m_child->close_stdin();
    pump_until(
        [&] {
            auto status = m_child->try_wait();
            return !status.ok() || status->has_value();
        },
        5s);
    m_child->kill();
    const std::lock_guard lock(m_lines->mutex);
    if (!m_lines->errors.empty()) std::fprintf(stderr, "text_field_app said:\n%s\n", m_lines->errors.c_str());
}

std::string FieldApp::next_line(std::chrono::milliseconds limit) {
    std::string line;
    const bool got = pump_until(
        [&] {
            const std::lock_guard lock(m_lines->mutex);
            if (m_lines->lines.empty()) return false;
            line = std::move(m_lines->lines.front());
            m_lines->lines.pop_front();
            return true;
        },
        limit);
    if (!got) ADD_FAILURE() << "no answer from the text field";
    return line;
}

void FieldApp::send(const std::string& line) {
    if (!m_child) return;
    if (Result<void> written = m_child->write_stdin(line + "\n"); !written) ADD_FAILURE() << written.error().message();
}

// A REACHED line still due from a watch must be fetched with next_line first, or it would be taken
// for this answer.
std::string FieldApp::request(const std::string& line) {
    send(line);
    return next_line();
}

std::string FieldApp::text() {
    const std::string line = request("get");
    if (line.rfind("TEXT ", 0) != 0) {
        ADD_FAILURE() << "unexpected answer: " << line;
        return "";
    }
    return Json::parse(line.substr(5)).get<std::string>();
}

void FieldApp::set_text(const std::string& text) {
    // JSON escapes line feeds, so the command stays on one line: a, line feed, b goes out as set
    // "a\nb".
    EXPECT_EQ(request("set " + Json(text).dump()), "OK");
}

void FieldApp::select_all() {
    EXPECT_EQ(request("select-all"), "OK");
}

void FieldApp::set_clipboard(const std::string& text) {
    EXPECT_EQ(request("clip " + Json(text).dump()), "OK");
}

std::optional<std::string> FieldApp::clipboard() {
    const std::string line = request("get-clip");
    if (line.rfind("CLIP ", 0) != 0) {
        ADD_FAILURE() << "unexpected answer: " << line;
        return std::nullopt;
    }
    const Json value = Json::parse(line.substr(5));
    // A null means the clipboard offers no text, which callers can tell from an empty string.
    if (value.is_null()) return std::nullopt;
    return value.get<std::string>();
}

// Each check is a full get request; on a timeout the last text read is returned, so the caller's
// comparison shows the difference.
std::string FieldApp::wait_for_text(const std::string& expected) {
    std::string current;
    pump_until(
        [&] {
            current = text();
            return current == expected;
        },
        5s);
    return current;
}

}  // namespace orlavinth::test
