/*
 * Runs whisper.cpp once over a block of samples and turns its C callbacks into calls on an
 * observer. A RunState on the stack is the user data of all four callbacks, which reach the
 * observer, the abort signal and the audio length through it. An exception thrown by the observer
 * is stored there and makes the abort check true, so whisper.cpp stops early. After the call, the
 * stored exception, the abort signal and the return code are looked at in that order to choose the
 * outcome.
 */
#include "transcription.hpp"

#include <algorithm>
#include <exception>
#include <new>

#include "audio/wav_reader.hpp"
#include "log.hpp"

namespace nolt {
namespace {

struct RunState {
    TranscriptionObserver* observer = nullptr;
    const AbortSignal* abort = nullptr;
    // Length of the audio in hundredths of a second, the unit of whisper's timestamps and the
    // upper bound for both ends of a segment.
    std::int64_t duration_cs = 0;
    std::exception_ptr observer_error;  // an observer that threw ends the run
};

std::string trimmed(const std::string& text) {
    constexpr const char* space = " \t\r\n";
    const std::size_t first = text.find_first_not_of(space);
    // Blank text has to leave here: substr with npos as its start would throw std::out_of_range.
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

// Built from the tokens, skipping special ones by id, so control tokens never reach the text.
std::string segment_text(whisper_context* ctx, whisper_state* state, int segment) {
    // In whisper's vocabulary the end-of-text token and the other special and timestamp tokens
    // have the highest ids, so one comparison per token is enough.
    const whisper_token eot = whisper_token_eot(ctx);
    std::string text;
    const int n_tokens = whisper_full_n_tokens_from_state(state, segment);
    for (int t = 0; t < n_tokens; ++t) {
        const whisper_token id = whisper_full_get_token_id_from_state(state, segment, t);
        if (id >= eot) continue;
        // Tokens carry their own leading spaces and may hold only part of a UTF-8 character, so
        // they are joined as they are and trimmed only once complete.
        if (const char* token_text = whisper_token_to_str(ctx, id)) text += token_text;
    }
    return trimmed(text);
}

// The new segments are the last n_new of the state: with 5 segments and n_new 2, the loop visits 3
// and 4.
void on_new_segment(whisper_context* ctx, whisper_state* state, int n_new, void* user_data) {
    auto* run = static_cast<RunState*>(user_data);
    // Once the observer has thrown, later callbacks leave it alone while whisper.cpp winds down.
    if (run->observer_error) return;
    const int n = whisper_full_n_segments_from_state(state);
    for (int i = std::max(0, n - n_new); i < n; ++i) {
        Segment segment;
        segment.text = segment_text(ctx, state, i);
        if (segment.text.empty()) continue;
        // Timestamps can lie outside the audio (no_timestamps, distilled or untrained models): keep them in it.
        segment.start_cs =
            std::clamp<std::int64_t>(whisper_full_get_segment_t0_from_state(state, i), 0, run->duration_cs);
        // The start is clamped first because it is the lower bound here, and std::clamp needs low
        // <= high. With 250 cs of audio, 240 to 300 becomes 240 to 250, and an end before its
        // start gives a segment of zero length.
        segment.end_cs = std::clamp<std::int64_t>(whisper_full_get_segment_t1_from_state(state, i), segment.start_cs,
                                                  run->duration_cs);
        try {
            run->observer->on_segment(segment);
        } catch (...) {
            run->observer_error = std::current_exception();
        }
    }
}

void on_progress(whisper_context* /*ctx*/, whisper_state* /*state*/, int progress, void* user_data) {
    auto* run = static_cast<RunState*>(user_data);
    if (run->observer_error) return;
    try {
        run->observer->on_progress(std::clamp(progress, 0, 100));
    } catch (...) {
        run->observer_error = std::current_exception();
    }
}

// Polled by whisper.cpp during computation; true means stop. A stored observer exception counts as
// an abort, so no more time is spent on a run that has already failed.
bool should_abort(void* user_data) {
    const auto* run = static_cast<const RunState*>(user_data);
    return run->abort->raised() || run->observer_error != nullptr;
}

// The sense is the opposite of the abort callback: whisper.cpp goes on when this returns true.
bool on_encoder_begin(whisper_context* /*ctx*/, whisper_state* /*state*/, void* user_data) {
    return !should_abort(user_data);
}

// The pointer must not be null, since rethrowing a null one is undefined. bad_alloc is caught
// before its base std::exception to give it a readable text.
std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace

TranscriptionOutcome run_transcription(const WhisperModel& model, const TranscribeOptions& options,
                                       std::span<const float> pcm, TranscriptionObserver& observer,
                                       const AbortSignal& abort) {
    RunState run;
    run.observer = &observer;
    run.abort = &abort;
    // Widened to 64 bits and multiplied before dividing, so fractions of a second survive: 40,000
    // samples at 16 kHz give 250.
    run.duration_cs = static_cast<std::int64_t>(pcm.size()) * 100 / whisper_sample_rate;

    // Has to live until whisper_full returns, because the parameters point into strings this
    // object owns.
    WhisperRunParams params(options, model);
    whisper_full_params& p = params.get();
    p.new_segment_callback = on_new_segment;
    p.new_segment_callback_user_data = &run;
    p.progress_callback = on_progress;
    p.progress_callback_user_data = &run;
    p.encoder_begin_callback = on_encoder_begin;
    p.encoder_begin_callback_user_data = &run;
    p.abort_callback = should_abort;
    p.abort_callback_user_data = &run;

    EngineErrorCapture capture(EngineErrorCapture::Mode::hold);
    int rc = 0;
    std::string reason;
    try {
        // whisper.cpp is C++ behind a C API: exceptions (bad_alloc, backend errors) can come through it.
        rc = whisper_full(model.context(), p, pcm.data(), static_cast<int>(pcm.size()));
    } catch (...) {
        rc = -1;
        reason = describe(std::current_exception());
    }

    // Checked before the abort signal and rc: a throwing observer also stops whisper.cpp, and the
    // outcome should carry the observer's message, not the engine's code for a stopped run.
    if (run.observer_error) {
        capture.release(LogLevel::error);
        return {TranscriptionOutcome::Status::failed, describe(run.observer_error)};
    }
    // An abort can also end whisper_full with 0: the encoder-begin callback only stops the loop.
    if (abort.raised()) {
        capture.release(LogLevel::debug);
        return {TranscriptionOutcome::Status::aborted, {}};
    }
    capture.release(LogLevel::error);
    if (rc != 0) {
        // The most specific reason wins: the caught exception's text, then the engine's last
        // logged error, then the bare code, as in "whisper_full returned -6".
        if (reason.empty()) reason = capture.last_error();
        if (reason.empty()) reason = "whisper_full returned " + std::to_string(rc);
        return {TranscriptionOutcome::Status::failed, reason};
    }
    return {};
}

}  // namespace nolt
