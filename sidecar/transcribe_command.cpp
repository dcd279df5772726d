/*
 * Transcribes one audio file from the command line: loads the model, decodes the file to samples,
 * then runs the transcription, which reports segments through an observer that prints them. The
 * first step that fails ends the command with a message on stderr and exit code 1.
 */
#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "audio/audio_decoder.hpp"
#include "audio/ffmpeg_decoder.hpp"
#include "base/unique_fd.hpp"
#include "commands.hpp"
#include "log.hpp"
#include "transcription.hpp"
#include "whisper_model.hpp"

namespace nolt {
namespace {

// "00:01:02.340"
std::string timestamp(std::int64_t cs) {
    // 6234 cs is 62340 ms: 0 hours, 1 minute, 62 % 60 = 2 seconds and 340 ms. Hours do not wrap.
    const std::int64_t ms = cs * 10;
    return fmt::format("{:02}:{:02}:{:02}.{:03}", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
}

class PrintingObserver : public TranscriptionObserver {
public:
    void on_progress(int /*percent*/) override {}
    void on_segment(const Segment& segment) override {
        const std::string line = fmt::format("[{} --> {}] {}\n", timestamp(segment.start_cs), timestamp(segment.end_cs),
                                             valid_utf8(segment.text));
        std::fwrite(line.data(), 1, line.size(), stdout);
        // Flushed for each segment, so text appears as it is found even when stdout is a pipe.
        std::fflush(stdout);
    }
};

int fail(const std::string& message) {
    std::fprintf(stderr, "error: %s\n", valid_utf8(message).c_str());
    return 1;
}

}  // namespace

int run_transcribe(const TranscribeArgs& args) {
    auto model = WhisperModel::load(ModelLoadRequest{args.model, Placement::gpu, 0});
    if (!model) return fail(model.error().message);

    const orlavinth::process::UniqueFd audio(::open(args.audio.c_str(), O_RDONLY | O_CLOEXEC));
    if (!audio.valid()) return fail("cannot open " + args.audio + ": " + std::strerror(errno));
    // Stays false: nothing here cancels the decoding.
    const std::atomic<bool> never{false};
    auto pcm = decode_audio(audio.get(), find_ffmpeg(), never);
    if (!pcm) return fail(pcm.error().message);

    TranscribeOptions options;
    // Left unset when empty, because WhisperRunParams falls back to "auto" for a multilingual
    // model only for an unset language.
    if (!args.language.empty()) options.language = args.language;
    options.translate = args.translate;
    PrintingObserver printer;
    const AbortSignal abort;
    const TranscriptionOutcome outcome = run_transcription(**model, options, *pcm, printer, abort);
    if (outcome.status != TranscriptionOutcome::Status::completed) {
        return fail("transcription failed: " + outcome.reason);
    }
    return 0;
}

}  // namespace nolt
