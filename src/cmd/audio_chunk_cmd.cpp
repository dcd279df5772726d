/*
 * Checks the requested range, then has the cut made as a blocking task and waits for its result.
 * Errors the cut reports itself reach the caller unchanged; an exception becomes one fixed text.
 */
#include "cmd/audio_chunk_cmd.hpp"

#include <exception>
#include <future>
#include <string>

#include <fmt/core.h>

#include "audio/audio_chunk.hpp"
#include "base/float_text.hpp"
#include "base/runtime.hpp"

namespace orlavinth::cmd::audio_chunk_cmd {
namespace {

Result<std::string> extract_audio_chunk(const Call&, std::string audio_path, float start_sec, float end_sec) {
    // NaN passes this test; the cut then starts at the first sample.
    if (start_sec >= end_sec) {
        // An empty range is refused too: 5 to 5 fails just as 7 to 5 does.
        return Error(fmt::format("Invalid range: end_sec ({}) must be > start_sec ({})",
                                 shortest_float_text(end_sec, FloatStyle::plain),
                                 shortest_float_text(start_sec, FloatStyle::plain)));
    }
    // The path is moved into the task, so the task does not depend on this function's parameters.
    std::future<Result<std::string>> cut = runtime::run_blocking([path = std::move(audio_path), start_sec, end_sec] {
        return orlavinth::audio::extract_chunk(path, start_sec, end_sec);
    });
    try {
        // get() blocks until the task ends and rethrows an exception that left it.
        return cut.get();
    } catch (const std::exception&) {
        return Error("Audio chunk extraction task failed");
    }
}

}  // namespace

std::vector<CommandEntry> commands() {
    return {
        command("extract_audio_chunk", Kind::async)
            .args(required<std::string>("audioPath"), required<float>("startSec"), required<float>("endSec"))
            .run(extract_audio_chunk),
    };
}

}  // namespace orlavinth::cmd::audio_chunk_cmd
