/*
 * Turns one chunk file into live events, either through the sidecar's answer stream or by a decode
 * inside the process. The caller has entered the job's gate beforehand, and both entry points
 * create a FinishChunk as their first statement, so an early return or an exception still ends the
 * job properly. Recognition times count from the start of the chunk, so they are moved onto the
 * session clock before they are sent. Neither path returns a result: outcomes leave as events and
 * log lines.
 */
#include "live/chunk_paths.hpp"

#include <exception>
#include <string>
#include <utility>
#include <variant>

#include <fmt/core.h>

#include "audio/ffmpeg.hpp"
#include "base/logging.hpp"
#include "base/runtime.hpp"
#include "base/text_trim.hpp"
#include "base/utf8_text.hpp"
#include "engines/live_events.hpp"

namespace orlavinth::live {
namespace {

namespace sc = sidecar_client;

// Whatever happens to the chunk, its file goes and the loop may take the next one.
struct FinishChunk {
    // A borrowed job: the guard must not outlive it, which holds while it is a local of a function
    // that has the job as a parameter.
    const ChunkJob& job;
    ~FinishChunk() {
        // Deleted before the gate opens, so whoever waits for the gate finds the file already
        // gone.
        remove_quietly(job.file);
        job.gate->leave();
    }
};

Result<std::string> decode_chunk_offline(const std::filesystem::path& file,
                                         const engines::LiveOfflineRecognizer& recognizer) {
    Result<audio::DecodedAudio> decoded = audio::load_audio_for_asr(lossy_utf8(file.string()));
    if (!decoded) {
        logging::error(k_target, fmt::format("live sherpa: failed to load chunk audio: {}", decoded.error().message()));
        return std::move(decoded).error();
    }
    Result<std::string> text = recognizer.decode(static_cast<std::int32_t>(decoded->sample_rate), decoded->samples);
    // Logged here for each chunk and still returned, because telling the user is left to the
    // caller.
    if (!text) logging::error(k_target, fmt::format("live sherpa: failed to decode chunk: {}", text.error().message()));
    return text;
}

}  // namespace

sc::TranscribeOptions live_chunk_options(const LiveRequest& request, const std::filesystem::path& file) {
    sc::TranscribeOptions options;
    options.path = lossy_utf8(file.string());
    options.lang = request.lang;
    options.init_prompt = request.init_prompt;
    options.diarize_model = request.diarize_model;
    options.vad_model = request.vad_model;
    options.translate = request.translate;
    options.temperature = 0.0F;
    return options;
}

void transcribe_chunk_via_nolt(const ChunkJob& job, const sc::TranscribeOptions& options,
                               const std::optional<SidecarAddress>& sidecar) {
    // Made before the sidecar check: without it the early return would leave the gate entered, and
    // the loop would skip the chunks that follow.
    const FinishChunk finish{job};
    if (!sidecar) return;
    const auto sink = [&job](const sc::NoltItem& item) {
        if (!item) {
            logging::error(k_target, fmt::format("live transcription stream error: {}", item.error().message()));
            return;
        }
        // A segment from 0.5 to 1.8 s in a chunk taken at 12.0 s goes out as 12.5 to 13.8. Items
        // of other kinds pass without effect.
        if (const auto* segment = std::get_if<sc::SegmentEvent>(&*item)) {
            (void)engines::emit_live_segment(
                job.app, {segment->text, segment->start + job.taken_at, segment->end + job.taken_at, segment->speaker});
        } else if (const auto* error = std::get_if<sc::ErrorEvent>(&*item)) {
            logging::error(k_target, fmt::format("live transcription nolt error: [{}] {}",
                                                 error->code.value_or("unknown"), error->message));
            emit_live_error(job.app, error->message);
        }
    };
    // The end of the session waits for this chunk only so long; the transfer itself may take what it needs.
    Result<void> sent = job.env->transcribe(*sidecar, options, sink, nullptr);
    // Errors inside a started stream have gone through the sink by now.
    if (!sent) {
        logging::error(
            k_target, fmt::format("live transcription: failed to start transcribe stream: {}", sent.error().message()));
        emit_live_error(job.app, fmt::format("Transcription failed: {}", sent.error().message()));
    }
}

void transcribe_chunk_in_process(const ChunkJob& job, const std::shared_ptr<engines::LiveOfflineRecognizer>& recognizer,
                                 float pass_window_sec) {
    const FinishChunk finish{job};
    Result<std::string> text = std::string();
    try {
        // The worker gets its own path copy and a share of the recogniser. Calling get inside the
        // try brings its exceptions to the handlers below.
        text = runtime::run_blocking([file = job.file, recognizer] {
                   return decode_chunk_offline(file, *recognizer);
               }).get();
    } catch (const std::exception& e) {
        // The library throws from inside a decode, for example when the model's tokens do not match it.
        logging::error(k_target, fmt::format("live sherpa: chunk decode failed: {}", e.what()));
        text = Error(undecodable(e.what()));
    } catch (...) {
        logging::error(k_target, "live sherpa: chunk decode failed");
        text = Error(undecodable("unknown error"));
    }
    if (!text) {
        job.decode_failed->say(job.app, fmt::format("Transcription failed: {}", text.error().message()));
        return;
    }
    const std::string trimmed(trim_white_space(*text));
    // Blank text sends nothing. Otherwise the end is the nominal window, not the measured length:
    // taken at 12.0 with a window of 2.5, the segment ends at 14.5.
    if (trimmed.empty()) return;
    (void)engines::emit_live_segment(
        job.app, {trimmed, job.taken_at, job.taken_at + static_cast<double>(pass_window_sec), std::nullopt});
}

}  // namespace orlavinth::live
