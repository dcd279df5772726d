// Peak memory of a capture-only live session against its length: a session of an hour of microphone audio
// (16 kHz mono 16-bit over the scripted device layer, fed faster than real time) against one of five minutes,
// each in a process of its own. The session audio goes to its file as it comes, so the peak must not grow with
// the length; held in memory it would grow by 115 MB.
//   bench_session_audio_memory [MINUTES_LONG MINUTES_SHORT]
// Prints the peak resident memory of each and a RESULT line for bench/run; `--minutes N` runs one session.
#include <fmt/core.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_timing.hpp"
#include "live/environment.hpp"
#include "live/live_state.hpp"
#include "sidecar_client/nolt_state.hpp"
#include "support/child_process.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"
#include "unit/audio/fake_audio_devices.hpp"

namespace orlavinth::bench {
namespace {

namespace fs = std::filesystem;
namespace pa = platform::audio;
using platform::Json;

constexpr std::uint32_t k_rate = 16000;

// The process's peak resident memory, in MB.
double peak_resident_mb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0.0;
}

std::uintmax_t session_file_bytes(const fs::path& folder) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (e.path().filename().string().rfind("live_full_", 0) == 0) return fs::file_size(e.path(), ec);
    }
    return 0;
}

// One session of `minutes`; prints its peak resident memory. Exits non-zero when the audio did not all arrive.
int run_session(int minutes) {
    test::TempDir dir;
    auto devices = std::make_shared<test::FakeAudioDevices>();
    devices->devices = {test::FakeAudioDevices::device(pa::Direction::capture, "mic", "Mic",
                                                       pa::StreamFormat{1, k_rate, pa::SampleFormat::i16})};
    test::Invoker app;
    app.states().manage<pa::AudioDevices>(devices);
    app.states().manage(std::make_shared<sidecar_client::NoltState>());
    app.states().manage(std::make_shared<live::LiveState>());
    auto env = std::make_shared<live::Environment>(live::Environment::standard());
    env->temp_folder = [folder = dir.path()] { return folder; };
    app.states().manage(env);

    const test::Answer started =
        app.call("start_live_transcription",
                 Json{{"device", {{"isDefault", true}, {"isInput", true}, {"id", "0"}, {"name", "Mic"}}},
                      {"translate", false},
                      {"liveTranscribe", false}});
    if (!started.ok) {
        std::fprintf(stderr, "start failed: %s\n", started.value.dump().c_str());
        return 1;
    }
    std::shared_ptr<test::FakeStream> stream = devices->streams().front().second;
    std::vector<std::int16_t> second(k_rate);
    for (std::size_t i = 0; i < second.size(); ++i) second[i] = static_cast<std::int16_t>((i * 37) % 20000 - 10000);
    const std::uintmax_t header = 44;
    for (int s = 1; s <= minutes * 60; ++s) {
        stream->deliver(std::span<const std::int16_t>(second));
        // Faster than real time, but never more than ten seconds ahead of the file.
        while (session_file_bytes(dir.path()) + std::uintmax_t{10} * k_rate * 2 <
               header + std::uintmax_t(s) * k_rate * 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    const std::size_t before = app.events().count("live_session_ended");
    (void)app.call("stop_live_transcription");
    (void)app.events().wait_for("live_session_ended", before + 1);
    const std::uintmax_t kept = session_file_bytes(dir.path());
    std::printf("%d min: file %.1f MB, peak resident %.1f MB\n", minutes, static_cast<double>(kept) / 1e6,
                peak_resident_mb());
    std::fflush(stdout);
    return kept == header + std::uintmax_t(minutes) * 60 * k_rate * 2 ? 0 : 1;
}

// Runs one session in a child of its own; its peak resident memory.
double child_peak(const std::string& self, int minutes) {
    const test::ChildResult r = test::run_child({self, "--minutes", std::to_string(minutes)});
    std::fputs(r.out.c_str(), stdout);
    if (!r.succeeded()) {
        std::fprintf(stderr, "%d-minute session: %s\n%s", minutes, r.describe().c_str(), r.err.c_str());
        std::exit(1);
    }
    return std::stod(r.out.substr(r.out.rfind("peak resident ") + 14));
}

}  // namespace
}  // namespace orlavinth::bench

int main(int argc, char** argv) {
    using namespace orlavinth::bench;
    if (argc == 3 && std::string(argv[1]) == "--minutes") return run_session(std::atoi(argv[2]));
    const int long_minutes = argc >= 2 ? std::atoi(argv[1]) : 60;
    const int short_minutes = argc >= 3 ? std::atoi(argv[2]) : 5;
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    double long_peak = 0.0;
    double short_peak = 0.0;
    for (int round = 0; round < 2; ++round) {
        take_turns(round, {[&] { long_peak = std::max(long_peak, child_peak(self, long_minutes)); },
                           [&] { short_peak = std::max(short_peak, child_peak(self, short_minutes)); }});
    }
    print_result(fmt::format("session audio: peak memory, {} min against {} min", long_minutes, short_minutes),
                 long_peak, short_peak, "MB", Baseline::other_work, "1.2");
    return 0;
}
