// transcribe_with_wenet_ctc through the command table against the same steps done directly in this process
// (load_audio_for_asr, then create, decode and destroy a recogniser with the same record), the two taking turns
// to go first.
//   bench_sherpa_file_transcription AUDIO_FILE WENET_MODEL_FOLDER [RUNS]
// The models folder comes from the settings store (the script points XDG_CONFIG_HOME at one that names it).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "audio/ffmpeg.hpp"
#include "bench_timing.hpp"
#include "cmd/sherpa_cmd.hpp"
#include "engines/model_files.hpp"
#include "engines/model_validation.hpp"
#include "engines/offline_model.hpp"
#include "engines/sherpa_handles.hpp"
#include "platform/app_handle.hpp"
#include "platform/events.hpp"
#include "platform/states.hpp"

namespace {

namespace fs = std::filesystem;
namespace engines = orlavinth::engines;
using orlavinth::bench::Clock;
using orlavinth::bench::median;
using orlavinth::bench::seconds_since;
using orlavinth::platform::Json;

// Stands in for the application's event bus: what is sent is dropped and reported as delivered,
// and no window is said to exist, so a command that emits progress needs no listener here.
class NoEvents : public orlavinth::platform::EventBus {
public:
    orlavinth::Result<void> emit(std::string_view, const Json&, orlavinth::platform::EventTarget) override {
        return {};
    }
    orlavinth::Result<void> emit_to(std::string_view, std::string_view, const Json&) override { return {}; }
    orlavinth::platform::ListenerId listen(std::string, orlavinth::platform::EventHandler) override { return 0; }
    void unlisten(orlavinth::platform::ListenerId) override {}
    bool has_window(std::string_view) const override { return false; }
};

class NoMainLoop : public orlavinth::platform::MainLoop {
public:
    // The function runs on the calling thread and has finished when post returns. No loop has to
    // turn in main, and posted work counts in the time of the command that posted it.
    void post(std::function<void()> fn) override { fn(); }
    bool on_main_thread() const override { return false; }
};

// The baseline: what the command does, minus the command.
std::string transcribe_directly(const fs::path& audio_file, const fs::path& model_folder) {
    // The audio is loaded again on each call, and the recogniser below is created and destroyed on
    // each call, so a timed run covers the whole path and not the decode alone. Failures come back
    // as text starting with "error", which main tests for after the warm-up.
    auto audio = orlavinth::audio::load_audio_for_asr(audio_file);
    if (!audio) return "error: " + audio.error().message();
    // The record the command hands the library, built the same way; only its creation and use are direct here.
    const engines::OfflineModel model{.family = engines::Family::wenet_ctc,
                                      .files = {{engines::ModelRole::model, engines::int8_or_plain_model(model_folder)},
                                                {engines::ModelRole::tokens, model_folder / "tokens.txt"}}};
    const engines::OfflineConfig config = engines::offline_model_config(model);
    auto recognizer = engines::sherpa_create_offline_recognizer(config.record);
    if (!recognizer) return "error: " + recognizer.error().message();
    auto stream = engines::sherpa_create_offline_stream(*recognizer);
    // The order of the test matters: a stream that failed to open is never dereferenced, because
    // the right side runs only when the left one holds.
    if (!stream || !engines::sherpa_accept_waveform(*stream, 16000, audio->samples)) return "error: stream";
    SherpaOnnxDecodeOfflineStream(recognizer->get(), stream->get());
    // The text is copied into the returned string within this one expression, while the temporary
    // result it is read from still exists.
    return std::string(engines::sherpa_result_text(engines::sherpa_result(*stream)));
}

}  // namespace

int main(int argc, char** argv) {
    // This program is also its own validation child.
    if (engines::is_validation_run(argc, argv)) return engines::run_validation(argc, argv);
    // Checked only after the validation mode above, because the child is started with arguments of
    // its own that need not fit this usage.
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s AUDIO_FILE WENET_MODEL_FOLDER [RUNS]\n", argv[0]);
        return 2;
    }
    const fs::path audio_file = argv[1];
    // Only the direct side uses this folder. The command is given just the audio path and takes
    // its model from the settings, so both must name the same model for the ratio to mean
    // anything.
    const fs::path model_folder = argv[2];
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;

    NoEvents events;
    orlavinth::platform::StateRegistry states;
    NoMainLoop main_loop;
    const orlavinth::platform::AppHandle app(events, states, main_loop);
    // Must outlive the calls below: entry is an iterator into this vector, and the lambda reads it
    // through a reference.
    std::vector<orlavinth::cmd::CommandEntry> commands = orlavinth::cmd::sherpa_cmd::commands();
    const auto entry = std::find_if(commands.begin(), commands.end(),
                                    [](const auto& e) { return e.name == "transcribe_with_wenet_ctc"; });
    // Builds a new call and JSON payload each time, so that cost is part of the command's figure.
    const auto command = [&] {
        const orlavinth::cmd::Call call{app, entry->name, "main"};
        return entry->invoke(call, orlavinth::platform::Payload(Json{{"audioPath", audio_file.string()}}));
    };

    // Warm-up, outside the figures: the model's first use runs its validation child.
    const orlavinth::cmd::ReplyValue first = command();
    const std::string direct_text = transcribe_directly(audio_file, model_folder);
    std::printf("command: %s, direct: \"%s\"\n", first.value.dump().c_str(), direct_text.c_str());
    // Stops before anything is timed, because the timed rounds throw their results away and would
    // not notice a failure.
    if (!first.ok || direct_text.rfind("error", 0) == 0) return 1;

    std::vector<double> baseline;
    std::vector<double> ours;
    for (int i = 0; i < runs; ++i) {
        // Each round adds one figure to each vector, whichever side goes first, so equal positions
        // in the two belong to the same round.
        orlavinth::bench::take_turns(i, {[&] {
                                             const Clock::time_point start = Clock::now();
                                             (void)transcribe_directly(audio_file, model_folder);
                                             baseline.push_back(seconds_since(start));
                                         },
                                         [&] {
                                             const Clock::time_point start = Clock::now();
                                             (void)command();
                                             ours.push_back(seconds_since(start));
                                         }});
        std::printf("run %d: direct %.3f s, transcribe_with_wenet_ctc %.3f s\n", i + 1, baseline.back(), ours.back());
    }
    // The ratio is that of the two medians: 2.08 s for the command against 2.00 s direct gives
    // 1.040, within the target.
    std::printf("median: direct %.3f s, transcribe_with_wenet_ctc %.3f s, ratio %.3f (target <= 1.05)\n",
                median(baseline), median(ours), median(ours) / median(baseline));
    orlavinth::bench::print_paired("wenet CTC file transcription, 1 min", ours, baseline, "s",
                                   orlavinth::bench::Baseline::like_for_like, "1.05");
    // A ratio above the target does not change the exit code; it shows only in the printed lines.
    return 0;
}
