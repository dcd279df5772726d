/*
 * Runs the server as a child process and gives tests small helpers to talk to it over loopback.
 * Constructing a NoltServer blocks until the child's first stdout line yields the port, from which
 * the request helpers then build their URLs. The child's output arrives through two callbacks that
 * fill buffers under one mutex; the constructor waits on the same mutex, and tests read copies.
 * Requests go through send(), which turns a transport error into a recorded test failure and an
 * empty Reply instead of an exception.
 */
#include "nolt_harness.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "support/temp_dir.hpp"

namespace orlavinth::test {

std::filesystem::path nolt_binary() {
    return std::filesystem::path(test_env("ORLAVINTH_BIN_DIR")) / "nolt";
}

std::filesystem::path sample(const char* name) {
    return std::filesystem::path(test_env("ORLAVINTH_SAMPLES_DIR")) / name;
}

NoltServer::NoltServer(const std::filesystem::path& tmp_dir, std::vector<process::EnvVar> env) {
    process::SpawnOptions options;
    options.env.push_back({"TMPDIR", tmp_dir.string()});
    options.env.insert(options.env.end(), env.begin(), env.end());
    // Stdout is kept as raw bytes, newlines included, so that tests can compare it exactly. A
    // chunk may end in the middle of the ready line, so chunks are appended and the wait below
    // looks for the newline in the whole buffer. Both sinks capture this, which ties them to the
    // address of this object.
    options.stdout_sink = process::OutputSink::chunks([this](std::string_view bytes) {
        const std::lock_guard lock(m_mutex);
        m_stdout.append(bytes);
        m_output.notify_all();
    });
    options.stderr_sink = process::OutputSink::lines([this](std::string_view line) {
        const std::lock_guard lock(m_mutex);
        m_stderr.emplace_back(line);
        m_output.notify_all();
    });
    auto child = process::Child::spawn({nolt_binary().string(), "serve", "--port", "0"}, std::move(options));
    if (!child) throw std::runtime_error("cannot start nolt: " + child.error().message());
    m_child.emplace(std::move(child).value());

    // A guard against a hang, not a measurement.
    std::unique_lock lock(m_mutex);
    // The wait releases the mutex so the sinks can append. The predicate is tested before sleeping
    // too, so a line that arrived before this point is not missed, and a wake-up caused by stderr
    // output just goes back to waiting.
    const bool ready =
        m_output.wait_for(lock, std::chrono::seconds(30), [&] { return m_stdout.find('\n') != std::string::npos; });
    if (!ready) throw std::runtime_error("nolt printed no ready line");
    const std::string prefix = R"({"status":"ready","port":)";
    const std::string line = m_stdout.substr(0, m_stdout.find('\n') + 1);
    // The prefix is 25 characters and the ending 2, so a line with port 40123 has 32 and the
    // digits are the 5 from offset 25. The size test comes first because the unsigned subtraction
    // would wrap on a shorter line.
    const std::string digits =
        line.size() > prefix.size() + 2 ? line.substr(prefix.size(), line.size() - prefix.size() - 2) : std::string();
    // The prefix test must stay first: for a line that is just a newline, size() - 2 wraps and
    // substr would throw out_of_range instead of the error below.
    if (line.rfind(prefix, 0) != 0 || line.substr(line.size() - 2) != "}\n" || digits.empty() ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        throw std::runtime_error("bad ready line: " + line);
    }
    m_port = static_cast<std::uint16_t>(std::stoi(digits));
}

NoltServer::~NoltServer() {
    // m_child is declared after the mutex and the buffers, so it is also destroyed before them,
    // while what its sinks write to still exists.
    if (m_child) m_child->kill();
}

std::string NoltServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::string NoltServer::stdout_bytes() const {
    const std::lock_guard lock(m_mutex);
    return m_stdout;
}

std::vector<std::string> NoltServer::stderr_lines() const {
    const std::lock_guard lock(m_mutex);
    return m_stderr;
}

std::string Reply::error_code() const {
    const nlohmann::json j = json();
    // A body that is not JSON parses to a discarded value, which is no object, and so ends up here
    // too. The returned marker quotes the body, so a failed comparison shows what the server
    // really sent.
    if (!j.is_object() || !j.contains("error") || !j["error"].contains("code")) return "<no error body: " + body + ">";
    return j["error"]["code"].get<std::string>();
}

std::string Reply::error_message() const {
    const nlohmann::json j = json();
    if (!j.is_object() || !j.contains("error") || !j["error"].contains("message")) return {};
    return j["error"]["message"].get<std::string>();
}

http::Options sidecar_options() {
    http::Options options;
    options.proxy = http::ProxyUse::off;
    return options;
}

Reply send(const http::Request& request, const http::Options& options) {
    // Each call has its own client, so test threads can send at the same time without sharing one.
    const http::Client client(sidecar_options());
    auto response = client.send(request, options);
    Reply reply;
    if (!response) {
        // This failure does not stop the test. The caller gets status 0 and an empty body, which
        // its own checks then report as well.
        ADD_FAILURE() << "request failed: " << response.error().message();
        return reply;
    }
    // Status and body are copied out before the response is moved from in the last assignment.
    reply.status = response->status;
    reply.body = response->body;
    reply.response = std::move(response).value();
    return reply;
}

Reply post_json(const NoltServer& server, const std::string& path, const std::string& body) {
    return send(http::Request::post(server.url(path), body, "application/json"));
}

Reply load_model(const NoltServer& server, const std::filesystem::path& model) {
    return post_json(server, "/v1/models/load", nlohmann::json{{"path", model.string()}, {"gpu_device", 0}}.dump());
}

http::Request transcription_request(const NoltServer& server, const std::filesystem::path& audio,
                                    const std::vector<std::pair<std::string, std::string>>& parts) {
    http::Multipart form{http::FormPart::file("file", audio, "application/octet-stream"),
                         http::FormPart::text("stream", "true")};
    for (const auto& [name, value] : parts) form.push_back(http::FormPart::text(name, value));
    return http::Request::post_form(server.url("/v1/audio/transcriptions"), std::move(form));
}

// For "a\nb" this gives two entries and sets all_terminated to false; an empty body gives no
// entries and leaves it true. Blank or broken lines still take a place as discarded values, so
// indexes match line positions.
std::vector<nlohmann::json> event_lines(const std::string& body, bool& all_terminated) {
    std::vector<nlohmann::json> events;
    std::size_t at = 0;
    all_terminated = true;
    while (at < body.size()) {
        const std::size_t nl = body.find('\n', at);
        if (nl == std::string::npos) all_terminated = false;
        const std::string line = body.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        events.push_back(nlohmann::json::parse(line, nullptr, false));
        at = nl == std::string::npos ? body.size() : nl + 1;
    }
    return events;
}

std::vector<std::string> folder_entries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    return names;
}

}  // namespace orlavinth::test
