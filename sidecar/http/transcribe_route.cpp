/*
 * Takes a transcription request through form, options, model check, decoding and the inference
 * queue, then starts a job and answers from it. A step that fails answers with an error and ends
 * the request there. The turn is asked for only after decoding, so a slow upload or decode does
 * not hold up other inferences. The turn then moves into the job.
 */
#include <httplib.h>

#include "audio/audio_decoder.hpp"
#include "http/connection_server.hpp"
#include "http/error_response.hpp"
#include "http/event_stream.hpp"
#include "http/form_upload.hpp"
#include "http/routes.hpp"
#include "http/server_context.hpp"
#include "json_text.hpp"
#include "log.hpp"
#include "transcription_job.hpp"

namespace nolt {
namespace {

void fail(httplib::Response& res, const Error& error) {
    log_error("transcription request failed: {}", error.message);
    send_error(res, error);
}

// The optional non-streaming answer: one JSON object once the transcription has ended.
void answer_when_done(httplib::Response& res, TranscriptionJob& job) {
    // The summary is read only after join(), once the job has ended.
    job.join();
    const TranscriptionSummary& summary = job.summary();
    // An aborted job gets a fixed text; any other unfinished outcome supplies its own reason.
    if (summary.outcome.status != TranscriptionOutcome::Status::completed) {
        const std::string reason = summary.outcome.status == TranscriptionOutcome::Status::aborted
                                       ? std::string("the transcription was aborted")
                                       : summary.outcome.reason;
        send_error(res, make_error(ErrorCode::transcription_failed, "Transcription failed: " + reason));
        return;
    }
    nlohmann::ordered_json segments = nlohmann::ordered_json::array();
    for (const Segment& s : summary.segments) {
        segments.push_back({{"start", seconds_from_centiseconds(s.start_cs)},
                            {"end", seconds_from_centiseconds(s.end_cs)},
                            {"text", s.text}});
    }
    const nlohmann::ordered_json body = {{"text", summary.text}, {"segments", std::move(segments)}};
    res.status = 200;
    res.set_content(dump_json(body), "application/json");
}

}  // namespace

void handle_transcription(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader,
                          ServerContext& context, std::uint64_t max_body) {
    auto form = receive_form(req, reader, max_body);
    if (!form) {
        // Told apart by its message, because the other form errors, such as a missing file part,
        // carry the same invalid_request code.
        if (form.error().message == upload_too_large) {
            close_connection_after_answer();  // the rest of the body is still on its way
            fail(res, form.error());
            res.status = 413;
            return;
        }
        return fail(res, form.error());
    }
    auto options = parse_transcribe_options(form->fields);
    if (!options) return fail(res, options.error());
    // An early check that spares decoding when there is no model; the model actually used is
    // fetched again once the turn comes.
    if (!context.models.current()) {
        return fail(res, make_error(ErrorCode::no_model, "No model is loaded. Please load model first."));
    }

    // Decode before answering, so that decoding errors arrive as HTTP errors.
    auto pcm = decode_audio(form->file.fd(), context.ffmpeg, context.stopping);
    if (!pcm) return fail(res, pcm.error());

    // Blocks this connection's thread until earlier requests have passed on their turns, or
    // returns empty once the queue is closed.
    auto turn = context.inference.wait_turn();
    if (!turn) return fail(res, make_error(ErrorCode::internal_error, "The server is shutting down."));
    // Copied now because the options are moved into the job below.
    const ResponseMode mode = options->response;
    // The model current when the turn comes; a load meanwhile applies to this request.
    auto job = TranscriptionJob::start(std::move(*turn), context.models.current(), std::move(options).value(),
                                       std::move(pcm).value(), context.stopping);
    // Streaming returns while the job may still be running, and the content provider's shared
    // pointers keep it alive. The other mode stays here until the job ends.
    if (mode == ResponseMode::stream) {
        stream_job_events(res, std::move(job), context.streams);
    } else {
        answer_when_done(res, *job);
    }
}

}  // namespace nolt
