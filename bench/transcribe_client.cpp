// What the app side of a Whisper file transcription costs: one minute of audio through `transcribe` (multipart
// upload to the real nolt, NDJSON events back, segments relayed) against whisper_full called in this process with
// the parameters nolt uses, on the same samples and the same base-sized generated model, in the same run. The two
// take turns to go first, so that warm caches and machine load favour neither. Also prints nolt's start-to-ready and
// model load times.
//   bench_transcribe_client BIN_DIR [ROUNDS]
#include <whisper.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/wav.hpp"
#include "bench_timing.hpp"
#include "fixtures/whisper/tiny_whisper.hpp"
#include "platform/app_handle.hpp"
#include "sidecar_client/file_transcription.hpp"
#include "sidecar_client/nolt.hpp"
#include "sidecar_client/nolt_load.hpp"
#include "sidecar_client/nolt_state.hpp"

namespace {

using namespace orlavinth;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The rate whisper_full expects its input at. The sample count and the WAV header both come from
// this constant, so the file and the in-memory samples describe the same minute.
constexpr int k_sample_rate = 16000;
constexpr int k_seconds = 60;
constexpr int k_beam_size = 5;  // what the front end sends

// Stands in for the app's event bus, which AppHandle needs. Emitted events are dropped and
// reported as delivered, so the relaying of segments is measured without a front end's cost.
class NullBus : public platform::EventBus {
public:
    Result<void> emit(std::string_view, const platform::Json&, platform::EventTarget) override { return {}; }
    Result<void> emit_to(std::string_view, std::string_view, const platform::Json&) override { return {}; }
    platform::ListenerId listen(std::string, platform::EventHandler) override { return 1; }
    void unlisten(platform::ListenerId) override {}
    bool has_window(std::string_view) const override { return false; }
};

// Drops posted work without running it, so nothing measured here may wait for a posted function to
// finish.
class NoLoop : public platform::MainLoop {
public:
    void post(std::function<void()>) override {}
    bool on_main_thread() const override { return false; }
};

// Keeps fractions of a millisecond. The steady clock cannot jump backwards during a run.
double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Speech-like level noise, the same every run.
std::vector<float> noise() {
    // The fixed seed makes the samples repeat from run to run. With a deviation of 0.1, the clamp
    // to [-1, 1] sits ten deviations out and hardly ever changes a value.
    std::mt19937 rng(7);
    std::normal_distribution<float> dist(0.0F, 0.1F);
    std::vector<float> samples(static_cast<std::size_t>(k_sample_rate * k_seconds));
    for (float& s : samples) s = std::clamp(dist(rng), -1.0F, 1.0F);
    return samples;
}

// Returns false so that run() can report and leave in one statement.
bool fail(const std::string& what) {
    std::fprintf(stderr, "bench_transcribe_client: %s\n", what.c_str());
    return false;
}

// The parameters nolt derives from {beam_size: 5} for an English-only model.
whisper_full_params nolt_params() {
    whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_BEAM_SEARCH);
    p.beam_search.beam_size = k_beam_size;
    p.greedy.best_of = 5;
    // hardware_concurrency may return 0 when the count is unknown, hence the lower bound of 1.
    // With 16 threads this gives 4, with 2 it gives 2, with 0 it gives 1.
    p.n_threads = std::min(4, std::max(1, static_cast<int>(std::thread::hardware_concurrency())));
    // Printing is off so that whisper's own console output neither costs time nor mixes with the
    // results.
    p.print_progress = false;
    p.print_realtime = false;
    p.print_special = false;
    p.print_timestamps = false;
    p.suppress_blank = true;
    p.translate = false;
    p.temperature = 0.0F;
    // The struct keeps only the pointer. A string literal outlives the returned copy, a local
    // string would not.
    p.language = "en";
    return p;
}

// Prepares one model file and one audio file for both sides, starts nolt, then times the two ways
// in alternating order and prints medians. Returns false after the first failure it reports, and
// the caller removes `work`.
bool run(const fs::path& bin_dir, int rounds, const fs::path& work) {
    const fs::path model = work / "base.bin";
    if (!test::write_tiny_whisper(model, test::tiny_whisper_options(test::WhisperShape::Base)).ok()) {
        return fail("cannot write the model");
    }
    const std::vector<float> samples = noise();
    const fs::path audio = work / "minute.wav";
    {
        // 32-bit float samples store the generated values without rounding, so nolt reads the same
        // numbers that whisper_full gets from memory. finalize() must succeed before the file is
        // handed to nolt.
        auto writer = audio::WavWriter::create(audio, {1, k_sample_rate, 32, audio::SampleKind::floating});
        if (!writer || !writer->write(std::span<const float>(samples)).ok() || !writer->finalize().ok()) {
            return fail("cannot write the audio");
        }
    }

    whisper_context_params cparams = whisper_context_default_params();
    cparams.use_gpu = false;
    whisper_context* direct = whisper_init_from_file_with_params(model.c_str(), cparams);
    if (direct == nullptr) return fail("whisper cannot load the model");

    const Clock::time_point spawn_start = Clock::now();
    // TMPDIR points the child at the work folder, so temporary files it places there go away with
    // that folder at the end.
    auto process = sidecar_client::spawn_nolt(
        bin_dir / "nolt", std::nullopt, std::nullopt,
        {.ready_timeout = std::chrono::seconds(30), .extra_env = {{"TMPDIR", work.string()}}});
    if (!process) return fail(process.error().chain());
    const double ready_ms = ms_since(spawn_start);
    const Clock::time_point load_start = Clock::now();
    // Loaded ahead of the rounds and timed separately, so the model load does not count towards a
    // transcription.
    if (auto loaded =
            sidecar_client::nolt_load_model(**process, model.string(), 0, sidecar_client::GpuUse::as_requested);
        !loaded) {
        return fail(loaded.error().chain());
    }
    const double load_ms = ms_since(load_start);

    NullBus bus;
    platform::StateRegistry states;
    NoLoop loop;
    const platform::AppHandle app(bus, states, loop);
    sidecar_client::NoltState state;
    // transcribe_file gets the process through `state`. The move comes after the model load
    // because that call still uses `process`, which is not to be used from here on.
    state.lock()->process = std::move(*process);
    sidecar_client::TranscribeOptions options;
    options.path = audio.string();
    options.beam_size = k_beam_size;

    std::vector<double> through_app;
    std::vector<double> in_process;
    std::string failure;
    // With 5 rounds the counter runs from -1 to 4: six passes, of which five are recorded. A
    // failure in either function ends the loop at the next check.
    for (int round = -1; round < rounds && failure.empty(); ++round) {  // round -1 warms both up
        double app_ms = 0;
        double direct_ms = 0;
        // The index is round + 1, so the warm-up passes 0 and the first recorded round passes 1.
        // Odd indexes start with the second function, which is why the line printed below names
        // whisper_full first for even rounds.
        bench::take_turns(round + 1, {[&] {
                                          const Clock::time_point start = Clock::now();
                                          const CodedResult reply =
                                              sidecar_client::transcribe_file(app, state, options);
                                          // Read before the reply is examined, so building an
                                          // error text is not part of the time.
                                          app_ms = ms_since(start);
                                          if (!reply.ok()) failure = reply.error().code + ": " + reply.error().message;
                                      },
                                      [&] {
                                          const Clock::time_point start = Clock::now();
                                          // Runs on this thread and returns when the whole minute
                                          // is done, with 0 for success. The samples are already
                                          // in memory, so this side pays for no file reading or
                                          // transport.
                                          const int code = whisper_full(direct, nolt_params(), samples.data(),
                                                                        static_cast<int>(samples.size()));
                                          direct_ms = ms_since(start);
                                          if (code != 0) failure = "whisper_full failed";
                                      }});
        // The warm-up's times are dropped here, and both vectors grow together so that equal
        // positions belong to the same round.
        if (round >= 0) {
            through_app.push_back(app_ms);
            in_process.push_back(direct_ms);
            std::printf("round %d (%s first): whisper_full %.1f ms, through nolt %.1f ms\n", round + 1,
                        round % 2 == 0 ? "whisper_full" : "nolt", direct_ms, app_ms);
        }
    }
    if (!failure.empty()) {
        whisper_free(direct);
        return fail(failure);
    }
    whisper_free(direct);

    // The ratio below divides the medians: 2100 ms through nolt against 2000 ms in process gives
    // 1.050, inside the target.
    const double a = bench::median(through_app);
    const double d = bench::median(in_process);
    std::printf("audio: %d s, base-sized generated model, beam 5, %d rounds (median)\n", k_seconds, rounds);
    std::printf("whisper_full in process (baseline): %8.1f ms\n", d);
    std::printf("transcribe through nolt:           %8.1f ms  ratio %.3f (target <= 1.10)\n", a, a / d);
    std::printf("nolt start to ready:               %8.1f ms\n", ready_ms);
    std::printf("nolt model load (base-sized):      %8.1f ms\n", load_ms);
    bench::print_paired("Whisper file transcription through nolt, 1 min", through_app, in_process, "ms",
                        bench::Baseline::like_for_like, "1.10");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: bench_transcribe_client BIN_DIR [ROUNDS]\n", stderr);
        return 2;
    }
    // atoi gives 0 for text that is not a number, so "abc" or "0" becomes one round. The medians
    // therefore have at least one value to work on.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    // mkdtemp replaces the six X's in place, so it needs a writable string, and `work` may be
    // taken from it only after the call.
    std::string pattern = (fs::temp_directory_path() / "orlavinth_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path work = pattern;
    const bool ok = run(argv[1], rounds, work);
    std::error_code ec;
    // run() has returned, so its locals, the state holding the nolt process among them, are
    // already destroyed. The error_code form keeps a failed removal from throwing and changing the
    // exit code.
    fs::remove_all(work, ec);
    return ok ? 0 : 1;
}
