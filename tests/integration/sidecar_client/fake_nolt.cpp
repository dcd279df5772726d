// A scripted stand-in for the sidecar, for the client's tests. It reads `fake_nolt.json` from the folder it was
// started from (argv[0]'s folder, so a test links it into its own temporary folder as `nolt`) and appends what
// it receives to `fake_nolt.log` there. Keys, all optional:
//   "stderr": text written to standard error first;
//   "mode": "serve" (default) | "exit" (stop after the ready text, status 1) |
//           "hang" (write nothing, log "hanging", wait) |
//           "closed_port" (announce a port nobody listens on, then wait);
//   "ready": the text printed instead of the ready line, "{port}" standing for the port and "{xff}" for a byte
//            0xFF;
//   "load": {"status": 200, "body": "...", "cpu_only": false (fail with 500 unless no_gpu is true),
//            "hang": false (never answer)};
//   "transcribe": [step...]: a string is one line sent as a chunk of its own, {"sleep": ms}, {"break": true}
//       (drop the connection), {"hold": true} (a progress line every 20 ms until the client goes, then log
//       "disconnected"), {"split": text} (a line sent in two chunks), {"raw": text} (sent without a line feed),
//       {"status": code, "body": text} as the only step answers with that status instead of a stream.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

std::mutex g_log_mutex;
fs::path g_log_path;

void log_line(const std::string& line) {
    const std::lock_guard lock(g_log_mutex);
    std::ofstream(g_log_path, std::ios::app) << line << "\n";
}

void write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

std::string replace_all(std::string text, const std::string& key, const std::string& value) {
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
        text.replace(at, key.size(), value);
    }
    return text;
}

// "{port}" is the port; "{xff}" a byte 0xFF, which a JSON config cannot hold.
std::string fill_in(const std::string& text, int port) {
    return replace_all(replace_all(text, "{port}", std::to_string(port)), "{xff}", "\xFF");
}

// A port that was free a moment ago and that nobody listens on now.
int closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Ends this process when the test that started it is gone.
void watch_parent() {
    const pid_t parent = ::getppid();
    std::thread([parent] {
        while (::getppid() == parent) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::_Exit(0);
    }).detach();
}

void wait_for_ever() {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

std::string env_or_dash(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "-";
}

void serve_load(const Json& config, const httplib::Request& req, httplib::Response& res) {
    log_line("load " + req.body);
    const Json load = config.value("load", Json::object());
    const Json body = Json::parse(req.body, nullptr, false);
    const bool cpu = body.is_object() && body.value("no_gpu", false);
    if (load.value("hang", false)) wait_for_ever();
    if (load.value("cpu_only", false) && !cpu) {
        res.status = 500;
        res.set_content("no GPU here", "text/plain");
        return;
    }
    res.status = load.value("status", 200);
    res.set_content(load.value("body", std::string(R"({"status":"loaded"})")), "application/json");
}

// What arrived, in order: "transcribe file:<filename>:<type> stream=true language=en ...".
std::string describe_form(const httplib::ContentReader& reader) {
    std::string out = "transcribe";
    std::vector<std::string> values;
    reader(
        [&](const httplib::MultipartFormData& part) {
            if (part.name == "file") {
                out += " file:" + part.filename + ":" + part.content_type;
                values.emplace_back();
            } else {
                out += " " + part.name + "=";
                values.emplace_back("text");
            }
            return true;
        },
        [&](const char* data, std::size_t length) {
            if (!values.empty() && values.back() == "text") out.append(data, length);
            return true;
        });
    return out;
}

bool send_step(const Json& step, httplib::DataSink& sink) {
    if (step.is_string())
        return sink.write((step.get<std::string>() + "\n").data(), step.get<std::string>().size() + 1);
    if (step.contains("sleep")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(step["sleep"].get<int>()));
        return true;
    }
    if (step.contains("break")) return false;
    if (step.contains("raw")) {
        const std::string text = step["raw"];
        return sink.write(text.data(), text.size());
    }
    if (step.contains("split")) {
        const std::string text = step["split"].get<std::string>() + "\n";
        const std::size_t half = text.size() / 2;
        if (!sink.write(text.data(), half)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return sink.write(text.data() + half, text.size() - half);
    }
    if (step.contains("hold")) {
        const std::string beat = "{\"type\":\"progress\",\"progress\":50}\n";
        for (;;) {
            if (!sink.write(beat.data(), beat.size())) {
                log_line("disconnected");
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return true;
}

void serve_transcription(const Json& config, const httplib::Request&, httplib::Response& res,
                         const httplib::ContentReader& reader) {
    log_line(describe_form(reader));
    const Json steps = config.value("transcribe", Json::array());
    if (steps.size() == 1 && steps[0].is_object() && steps[0].contains("status")) {
        res.status = steps[0]["status"].get<int>();
        res.set_content(steps[0].value("body", std::string()), "application/json");
        return;
    }
    res.set_chunked_content_provider("application/x-ndjson", [steps](std::size_t, httplib::DataSink& sink) {
        for (const Json& step : steps) {
            if (!send_step(step, sink)) return false;
        }
        sink.done();
        return true;
    });
}

}  // namespace

int main(int, char** argv) {
    watch_parent();
    const fs::path folder = fs::absolute(argv[0]).parent_path();
    g_log_path = folder / "fake_nolt.log";
    Json config = Json::object();
    if (std::ifstream in(folder / "fake_nolt.json"); in) config = Json::parse(in);
    log_line("start pid=" + std::to_string(::getpid()) + " args=" + (argv[1] ? std::string(argv[1]) : "") +
             " OMP_WAIT_POLICY=" + env_or_dash("OMP_WAIT_POLICY") + " NOLT_FFMPEG_PATH=" +
             env_or_dash("NOLT_FFMPEG_PATH") + " NOLT_DIARIZE_PATH=" + env_or_dash("NOLT_DIARIZE_PATH"));

    if (config.contains("stderr")) write_all(2, config["stderr"].get<std::string>());
    const std::string mode = config.value("mode", "serve");
    if (mode == "hang") {
        log_line("hanging");
        wait_for_ever();
    }

    httplib::Server server;
    server.Post("/v1/models/load",
                [&config](const httplib::Request& req, httplib::Response& res) { serve_load(config, req, res); });
    server.Post("/v1/audio/transcriptions",
                [&config](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                    serve_transcription(config, req, res, reader);
                });
    const int port = mode == "closed_port" ? closed_port() : server.bind_to_any_port("127.0.0.1");
    const std::string ready =
        config.contains("ready") ? config["ready"].get<std::string>() : "{\"status\":\"ready\",\"port\":{port}}\n";
    write_all(1, fill_in(ready, port));
    if (mode == "exit") return 1;
    if (mode == "closed_port") wait_for_ever();
    server.listen_after_bind();
    return 0;
}
