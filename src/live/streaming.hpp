// The streaming path of a live session: a decode thread that every 250 ms takes everything captured, turns it
// into 16 kHz mono samples, feeds the online recogniser and sends the growing text as `live_partial` and each
// finished utterance as `live_segment`; at the stop it flushes the last words before the session ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engines/sherpa_handles.hpp"
#include "engines/streaming_recognizer.hpp"
#include "live/capture.hpp"
#include "live/environment.hpp"

namespace orlavinth::live {

struct MixedAudio {
    std::vector<float> samples;  // mono, 16 kHz
    bool had_audio = false;      // some ring held bytes
    bool all_silent = true;      // every ring that held bytes was silent
};

struct StreamingSource {
    SharedBytes ring;
    SourceFormat format;
};

// Takes every ring's bytes and mixes them into one 16 kHz mono signal (several sources: the clamped mean).
MixedAudio drain_and_mix(const std::vector<StreamingSource>& sources);

// One source's bytes as 16 kHz mono floats: scaled to [-1, 1], channels averaged, linearly resampled.
std::vector<float> to_mono_16k(std::span<const std::byte> bytes, const SourceFormat& format);

struct StreamingSetup {
    std::shared_ptr<engines::StreamingRecognizer> recognizer;
    std::shared_ptr<engines::SherpaOnlineStream> stream;  // this session's own
};

// Builds or reuses the recogniser on a blocking worker and makes the session's stream; a failure is logged and
// reported as `live_error`, and the session then runs without recognition.
std::optional<StreamingSetup> prepare_streaming(const platform::AppHandle& app,
                                                const std::shared_ptr<const Environment>& env,
                                                const std::filesystem::path& models_folder, const std::string& engine,
                                                const std::optional<std::string>& variant,
                                                const std::optional<std::string>& device);

struct StreamingRun {
    platform::AppHandle app;
    std::shared_ptr<const Environment> env;
    std::vector<StreamingSource> sources;
    SessionClock::time_point clock_start;
    StreamingSetup setup;
    std::shared_ptr<OneShotSignal> stop;  // the session's stop signal
};

// Runs the "live-streaming-decode" thread until the stop signal, then waits for its final flush. Session task.
void run_streaming(StreamingRun run);

}  // namespace orlavinth::live
