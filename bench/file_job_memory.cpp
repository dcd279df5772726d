// A file job on an in-process engine as the app runs it: transcribe_with_wenet_ctc through the command table, in a
// process of its own, which then prints its peak resident memory; and the time from `cancel_transcription` to the
// job's reply, for a cancel while ffmpeg decodes and for one between two windows.
//   bench_file_job_memory transcribe AUDIO_FILE
//   bench_file_job_memory cancel AUDIO_FILE [ROUNDS]
// The models folder comes from the settings store (bench/file_job_memory.sh points XDG_CONFIG_HOME at one).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "bench_timing.hpp"
#include "cmd/app.hpp"
#include "cmd/sherpa_cmd.hpp"
#include "engines/model_validation.hpp"
#include "platform/app_handle.hpp"
#include "platform/events.hpp"
#include "platform/states.hpp"
#include "support/fake_app.hpp"

namespace {

using orlavinth::bench::Clock;
using orlavinth::bench::median;
using orlavinth::bench::seconds_since;
using orlavinth::platform::Json;
namespace platform = orlavinth::platform;
namespace cmd = orlavinth::cmd;

struct App {
    orlavinth::test::RecordingEvents events;
    platform::StateRegistry states;
    orlavinth::test::NoMainLoop main_loop;
    platform::AppHandle handle{events, states, main_loop};
    std::vector<cmd::CommandEntry> commands;

    App() {
        for (auto family : {cmd::sherpa_cmd::commands(), cmd::app::commands()})
            commands.insert(commands.end(), family.begin(), family.end());
    }
    cmd::ReplyValue call(const std::string& name, Json args) {
        const auto entry =
            std::find_if(commands.begin(), commands.end(), [&](const auto& e) { return e.name == name; });
        const cmd::Call call{handle, entry->name, "main"};
        return entry->invoke(call, platform::Payload(std::move(args)));
    }
};

// VmHWM of this process, in MB.
double peak_mb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return 0.0;
}

int transcribe(const std::string& audio) {
    App app;
    const Clock::time_point start = Clock::now();
    const cmd::ReplyValue reply = app.call("transcribe_with_wenet_ctc", {{"audioPath", audio}});
    if (!reply.ok) {
        std::fprintf(stderr, "transcribe_with_wenet_ctc: %s\n", reply.value.dump().c_str());
        return 1;
    }
    std::printf("peak %.1f MB, %.1f s, %zu characters of text\n", peak_mb(), seconds_since(start),
                reply.value.get<std::string>().size());
    return 0;
}

// Seconds from the cancel to the reply; `when` decides the moment of the cancel.
double cancel_after(const std::string& audio, const std::function<void(App&)>& when) {
    App app;
    std::future<cmd::ReplyValue> job = std::async(std::launch::async, [&] {
        return app.call("transcribe_with_wenet_ctc", {{"audioPath", audio}, {"jobId", "bench-job"}});
    });
    when(app);
    const Clock::time_point cancelled = Clock::now();
    if (!app.call("cancel_transcription", {{"jobId", "bench-job"}}).ok) std::abort();
    const cmd::ReplyValue reply = job.get();
    const double seconds = seconds_since(cancelled);
    if (reply.ok || reply.value != Json("Transcription cancelled")) {
        std::fprintf(stderr, "the job did not end as cancelled: %s\n", reply.value.dump().c_str());
        std::exit(1);
    }
    return seconds;
}

int cancel(const std::string& audio, int rounds) {
    std::vector<double> decoding;
    std::vector<double> between;
    for (int i = 0; i < rounds; ++i) {
        // While ffmpeg decodes the file, before any window.
        decoding.push_back(
            cancel_after(audio, [](App&) { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }));
        // Right after the first window.
        between.push_back(cancel_after(audio, [](App& app) { app.events.wait_for("engine:progress"); }));
        std::printf("round %d: cancel while decoding %.3f s, between windows %.3f s\n", i + 1, decoding.back(),
                    between.back());
    }
    std::printf("median time from cancel to the job's end: while decoding %.3f s, between windows %.3f s\n",
                median(decoding), median(between));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // This program is also its own validation child.
    if (orlavinth::engines::is_validation_run(argc, argv)) return orlavinth::engines::run_validation(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc < 3 || (mode != "transcribe" && mode != "cancel")) {
        std::fprintf(stderr, "usage: %s transcribe|cancel AUDIO_FILE [ROUNDS]\n", argv[0]);
        return 2;
    }
    if (mode == "transcribe") return transcribe(argv[2]);
    return cancel(argv[2], argc > 3 ? std::atoi(argv[3]) : 3);
}
