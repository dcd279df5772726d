/*
 * Checks the path, gets hold of a sidecar, sends it the file and turns the stream of events that
 * comes back into window events plus one final reply. Data flows from the request through relay(),
 * which emits each segment and also collects it, to transcribe_result(). The abort flag is shared
 * between the request and the relay loop, so the user can stop the work before or after the
 * sidecar answers. An abort is not an error: it ends in a normal reply with what was collected so
 * far.
 */
#include "sidecar_client/file_transcription.hpp"

#include <fmt/core.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <variant>
#include <vector>

#include "app_env/taskbar_progress.hpp"
#include "base/logging.hpp"
#include "sidecar_client/nolt.hpp"
#include "sidecar_client/sidecar_state.hpp"
#include "sidecar_client/transcription_abort.hpp"
#include "sidecar_client/whisper_segment.hpp"

namespace orlavinth::sidecar_client {

namespace {

using platform::Json;

constexpr std::string_view k_transcribe_target = "orlavinth::cmd::transcribe";

// Copies of what a request needs, so the process handle itself is not held during the
// transcription. If the last holder drops that handle, the sidecar is killed and the stream simply
// ends or fails here.
struct Sidecar {
    http::Client client;
    std::string base_url;
};

// A transcription goes to the sidecar a start or load in progress is preparing, so it waits for that to
// settle (a stop or release ends the wait); one that has ended is started again with its model.
Result<std::optional<Sidecar>> running_sidecar(sidecar_client::NoltState& state, const SidecarDeps& deps) {
    const std::shared_ptr<NoltProcess> process = ORL_TRY(sidecar_for_request(state, deps));
    // An empty optional and an Error mean different things to the caller: nothing to use ("Please
    // load model first") against a restart that failed.
    if (!process) return std::optional<Sidecar>();
    return std::optional<Sidecar>(Sidecar{process->client(), process->base_url()});
}

// Returns the error to reply with, or nothing when the path can be used. Symbolic links are
// followed, so a link to a regular file passes. A status that cannot be read, for example for lack
// of permission on a folder, is also reported as not found.
std::optional<CommandError> check_file(const std::string& path) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) return CommandError{"invalid_request", "Audio file not found: " + path};
    if (!std::filesystem::is_regular_file(status))
        return CommandError{"invalid_request", "Path is not a file: " + path};
    return std::nullopt;
}

void emit_to_main(const platform::AppHandle& app, std::string_view name, const Json& payload) {
    // A failed emit is only logged: the transcription goes on, and a segment the window missed is
    // still part of the final reply.
    if (Result<void> sent = app.events().emit(name, payload, platform::EventTarget::main_only); !sent) {
        logging::log_error(sent.error());
    }
}

// Only error_event and cut_short become errors; complete and aborted both reply with the collected
// segments.
enum class Ending { complete, aborted, error_event, cut_short };

// What the relay collected; `error` is set when the sidecar sent an `error` event.
struct Relay {
    std::vector<WhisperSegment> segments;
    std::optional<CommandError> error;
};

// Relays items until the stream ends, an `error` event comes, or an abort is noticed at the next item.
Ending relay(const platform::AppHandle& app, NoltEventStream& stream, const std::atomic<bool>& abort, Relay& out) {
    bool completed = false;
    while (std::optional<NoltItem> item = stream.next()) {
        // Looked at after next() has returned, so the item just fetched is dropped: it is neither
        // emitted nor added to the segments.
        if (abort.load()) {
            logging::debug(k_transcribe_target, "transcription aborted by user");
            return Ending::aborted;
        }
        // A failed item does not end the loop; only an empty optional from next() does. If the
        // stream then stops without a result event, the outcome is cut_short.
        if (!*item) {
            logging::error(k_transcribe_target, fmt::format("stream error: {}", item->error().message()));
            continue;
        }
        const NoltEvent& event = item->value();
        if (const auto* progress = std::get_if<ProgressEvent>(&event)) {
            (void)app_env::set_main_window_progress(app, static_cast<double>(progress->progress));
            emit_to_main(app, "transcribe_progress", Json(progress->progress));
        } else if (const auto* segment = std::get_if<SegmentEvent>(&event)) {
            WhisperSegment built = whisper_segment(*segment);
            emit_to_main(app, "new_segment", to_json(built));
            out.segments.push_back(std::move(built));
        } else if (std::holds_alternative<ResultEvent>(event)) {
            logging::debug(k_transcribe_target, "transcription complete");
            // The loop keeps reading after the result, so an error event that follows still wins.
            // The text of the result is not used, since the reply is built from the segments.
            completed = true;
        } else if (const auto* error = std::get_if<ErrorEvent>(&event)) {
            logging::error(k_transcribe_target, fmt::format("nolt transcription error: {}", error->message));
            out.error = CommandError{nolt_error_code(error->code), error->message};
            return Ending::error_event;
        }
    }
    // The stream has ended by itself: an abort raised meanwhile has nothing left to stop.
    if (abort.load()) {
        logging::debug(k_transcribe_target, "transcription aborted by user");
        return Ending::aborted;
    }
    // Segments alone do not make a success: three segments and then the end of the stream, with no
    // result event, give cut_short.
    return completed ? Ending::complete : Ending::cut_short;
}

void log_finished(std::size_t segments, double seconds, const std::string& path) {
    if (segments == 0) {
        logging::warn(k_transcribe_target,
                      fmt::format("Whisper transcription finished with 0 segments in {:.2f}s \u2014 possible causes: "
                                  "audio is silent / mostly noise, codec not supported by Nolt, or VAD filtered "
                                  "everything. Check Nolt log for the prior request. Audio path: {}",
                                  seconds, path));
    } else {
        logging::info(k_transcribe_target,
                      fmt::format("Whisper transcription finished: {} segments in {:.2f}s", segments, seconds));
    }
}

Json transcribe_result(double seconds, const std::vector<WhisperSegment>& segments) {
    // Starts as an array so that no segments gives [] rather than null.
    Json list = Json::array();
    for (const WhisperSegment& segment : segments) list.push_back(to_json(segment));
    Json out = Json::object();
    out["processing_time_sec"] = seconds;
    out["segments"] = std::move(list);
    return out;
}

}  // namespace

CodedResult transcribe_file(const platform::AppHandle& app, sidecar_client::NoltState& state,
                            const TranscribeOptions& options, const SidecarDeps& deps) {
    // Comes before the sidecar is looked for, so a bad path neither waits for a load nor starts a
    // process.
    if (std::optional<CommandError> refused = check_file(options.path)) return std::move(*refused);
    Result<std::optional<Sidecar>> found = running_sidecar(state, deps);
    if (!found) {
        // The log gets the whole error chain, the reply only its message.
        logging::error(k_transcribe_target, fmt::format("nolt could not be started again: {}", found.error().chain()));
        return CommandError{"no_model",
                            "The Whisper engine stopped and could not be started again: " + found.error().message()};
    }
    std::optional<Sidecar> sidecar = std::move(*found);
    if (!sidecar) return CommandError{"no_model", "Please load model first"};

    // Removed when this call ends, so listeners never pile up.
    const AbortRegistration abort(app);
    // Whatever the ending, the task bar must not keep showing this transcription.
    struct ClearProgress {
        const platform::AppHandle& app;
        // Runs on each return below, the error ones included. A failure to clear the bar is
        // ignored, as nothing in the reply depends on it.
        ~ClearProgress() { (void)app_env::set_main_window_progress(app, std::nullopt); }
    } const clear_progress{app};

    // Started once the sidecar is available, so processing_time_sec leaves out the wait for a load
    // or a restart.
    const auto started = std::chrono::steady_clock::now();
    // Three outcomes: a NoltApiError, whose code and message are passed on as they are, a plain
    // Error, or the stream of events.
    TranscribeRequest request = nolt_transcribe_request(sidecar->client, sidecar->base_url, options, abort.flag());
    if (auto* api_error = std::get_if<NoltApiError>(&request)) {
        return CommandError{std::move(api_error->code), std::move(api_error->message)};
    }

    Relay relayed;
    // Stands for the one path that skips relay(): a request that failed with the abort flag set.
    // No segments were collected then, so the reply is an empty list with the elapsed time.
    Ending ending = Ending::aborted;
    if (auto* failure = std::get_if<Error>(&request)) {
        // Dropping the connection is how an abort stops a request that has not been answered yet.
        if (!abort.flag()->load()) {
            const NoltApiError error = nolt_api_error_from(*failure);
            return CommandError{error.code, error.message};
        }
        logging::debug(k_transcribe_target, "transcription aborted by user");
    } else {
        NoltEventStream stream = std::move(std::get<NoltEventStream>(request));
        ending = relay(app, stream, *abort.flag(), relayed);
    }
    // Dereferencing is valid because relay() fills `error` just before it returns error_event.
    // Segments received earlier have reached the window but are left out of this reply.
    if (ending == Ending::error_event) return std::move(*relayed.error);
    if (ending == Ending::cut_short) {
        logging::error(
            k_transcribe_target,
            fmt::format("nolt transcription stream ended without a result after {} segments", relayed.segments.size()));
        return CommandError{"internal_error", "Transcription ended unexpectedly"};
    }

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    log_finished(relayed.segments.size(), seconds, options.path);
    return transcribe_result(seconds, relayed.segments);
}

}  // namespace orlavinth::sidecar_client
