/*
 * Turns captured audio into live text on a thread of its own. run_streaming starts that thread and
 * waits for the stop signal, while the thread polls: it empties the capture rings, converts and
 * mixes the bytes, feeds the recogniser and emits text that changed. The rings are shared with the
 * capture side and emptied under their lock; the halted flag carries the stop to the thread.
 * prepare_streaming has to succeed first, since the thread decodes with the recogniser and stream
 * it returns.
 */
#include "live/streaming.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <utility>

#include <fmt/core.h>

#include "base/logging.hpp"
#include "base/runtime.hpp"
#include "base/text_trim.hpp"
#include "base/threads.hpp"
#include "engines/live_events.hpp"
#include "live/audio_math.hpp"
#include "live/recognizer_caches.hpp"
#include "live/session_parts.hpp"

namespace orlavinth::live {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds k_poll{250};
// Counts polls that held audio: 40 polls of 250 ms make about 10 seconds of silence before the
// warning.
constexpr std::uint32_t k_silent_polls_before_warning = 40;

template <typename T>
void scaled(std::span<const std::byte> bytes, float scale, std::vector<float>& out) {
    // The division drops trailing bytes that do not fill a sample: 7 bytes of 16-bit audio give 3
    // samples.
    const std::size_t count = bytes.size() / sizeof(T);
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        T value{};
        // Copied out because the byte buffer need not be aligned for T.
        std::memcpy(&value, bytes.data() + i * sizeof(T), sizeof(T));
        out.push_back(static_cast<float>(value) * scale);
    }
}

double seconds_since(const Environment& env, SessionClock::time_point start) {
    return std::chrono::duration<double>(env.now() - start).count();
}

// The session's stop signal ends the thread through `halted`, set once the signal has come.
struct DecodeThread : StreamingRun {
    std::shared_ptr<std::atomic<bool>> halted;

    Result<void> feed(const MixedAudio& mixed) const {
        if (mixed.samples.empty()) return {};
        return setup.recognizer->accept_and_decode(*setup.stream, 16000, mixed.samples);
    }

    // Until the stop, or the first failure of the recogniser.
    Result<void> run() const {
        const engines::StreamingRecognizer& recognizer = *setup.recognizer;
        const engines::SherpaOnlineStream& stream = *setup.stream;
        std::string last_partial;
        // A segment starts where the last endpoint was noticed, in seconds since clock_start: with
        // endpoints seen at 4.25 and 9.5, the second segment runs from 4.25 to 9.5, pauses
        // included.
        double segment_start = 0.0;
        std::uint32_t silent_polls = 0;
        bool warned = false;
        // The flag is read once per round, so a stop may be noticed only after a sleep and a
        // decode. Audio that arrives meanwhile is still taken, by that round or by the flush after
        // the loop.
        while (!halted->load()) {
            env->sleep(k_poll);
            const MixedAudio mixed = drain_and_mix(sources);
            // An error leaves run() here and skips the flush; run_reporting_failure then tells the
            // user.
            ORL_TRY(feed(mixed));
            std::string text = recognizer.text(stream);
            // Compared with the last text sent, so an unchanged result does not cause an event on
            // each poll.
            if (text != last_partial) {
                emit_live_partial(app, text);
                last_partial = std::move(text);
            }
            if (recognizer.is_endpoint(stream)) {
                const double t = seconds_since(*env, clock_start);
                // Read before the reset below, which starts a new utterance and drops this text.
                const std::string final_text(trim_white_space(recognizer.text(stream)));
                if (!final_text.empty()) {
                    (void)engines::emit_live_segment(app, {final_text, segment_start, t, std::nullopt});
                }
                recognizer.reset(stream);
                emit_live_partial(app, "");
                // Has to match the empty partial just sent, or the next poll without words would
                // send it a second time.
                last_partial.clear();
                // Moves on even when the utterance had no text, so a stretch that ended without
                // words is not counted into the next segment.
                segment_start = t;
            }
            // Polls without bytes neither add to the count nor clear it, while audible sound sets
            // it back to zero: 39 silent polls, an audible one and 39 more silent ones give no
            // warning.
            if (mixed.had_audio && mixed.all_silent) {
                if (++silent_polls >= k_silent_polls_before_warning && !warned) {
                    warned = true;
                    emit_live_error(app, fmt::format("{}.", k_no_speech));
                }
            } else if (mixed.had_audio) {
                silent_polls = 0;
            }
        }
        // The last words: what was captured since the last poll, then the end of input.
        ORL_TRY(feed(drain_and_mix(sources)));
        // Marks the end of input so that the recogniser can decode what it still held back. It
        // belongs after the last feed and before the last text is read.
        recognizer.finish(stream);
        const std::string final_text(trim_white_space(recognizer.text(stream)));
        if (!final_text.empty()) {
            (void)engines::emit_live_segment(
                app, {final_text, segment_start, seconds_since(*env, clock_start), std::nullopt});
        }
        emit_live_partial(app, "");
        return {};
    }

    // A recogniser that fails once fails again: the thread ends and the user hears why. Capture and the session
    // audio go on until the stop.
    void run_reporting_failure() const {
        // An exception leaving a thread's function would end the process, so both returned errors
        // and thrown exceptions end here as a text for the user.
        std::string failure;
        try {
            Result<void> ran = run();
            if (ran) return;
            failure = ran.error().message();
            logging::error(k_target, fmt::format("live streaming: decoding failed: {}", failure));
        } catch (const std::exception& e) {
            logging::error(k_target, fmt::format("live streaming: decode thread panicked: {}", e.what()));
            failure = undecodable(e.what());
        } catch (...) {
            logging::error(k_target, "live streaming: decode thread panicked: unknown error");
            failure = undecodable("unknown error");
        }
        // Clears partial text that the broken-off run may have left on display.
        emit_live_partial(app, "");
        emit_live_error(app, fmt::format("Transcription failed: {}", failure));
    }
};

}  // namespace

// Works in three steps: scale to floats, average the channels, resample. A format that matches no
// branch yields an empty result. Each call stands alone, with no samples carried over from the
// previous batch.
std::vector<float> to_mono_16k(std::span<const std::byte> bytes, const SourceFormat& format) {
    std::vector<float> samples;
    if (format.is_integer && format.bits == 8) {
        scaled<std::int8_t>(bytes, 0.0078125F, samples);
    } else if (format.is_integer && format.bits == 16) {
        // The factor is 1/32768, so 16384 becomes 0.5 and -32768 becomes -1; the other integer
        // widths follow the same pattern.
        scaled<std::int16_t>(bytes, 0.000030517578125F, samples);
    } else if (format.is_integer && format.bits == 32) {
        scaled<std::int32_t>(bytes, 1.0F / 2147483648.0F, samples);
    } else if (!format.is_integer && format.bits == 32) {
        scaled<float>(bytes, 1.0F, samples);
    }
    if (format.channels >= 2 && !samples.empty()) {
        const std::size_t channels = format.channels;
        std::vector<float> mono;
        mono.reserve((samples.size() + channels - 1) / channels);
        for (std::size_t at = 0; at < samples.size(); at += channels) {
            // A cut-off last frame is averaged over the samples it has: 5 stereo samples give 3
            // mono ones, the last being the fifth sample itself.
            const std::size_t n = std::min(channels, samples.size() - at);
            float sum = 0.0F;
            for (std::size_t c = 0; c < n; ++c) sum += samples[at + c];
            mono.push_back(sum / static_cast<float>(n));
        }
        samples = std::move(mono);
    }
    // A rate of 0 has to leave here, as the ratio below would divide by it.
    if (samples.empty() || format.sample_rate == 16000 || format.sample_rate == 0) return samples;
    const double ratio = 16000.0 / static_cast<double>(format.sample_rate);
    const std::size_t n = samples.size();
    // 480 samples at 48000 Hz become 160. The minimum of 1 keeps a tiny batch from vanishing: a
    // single sample at 48000 Hz would round to 0.
    const auto out_len =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::llround(static_cast<double>(n) * ratio)));
    std::vector<float> out(out_len);
    for (std::size_t i = 0; i < out_len; ++i) {
        const double p = static_cast<double>(i) / ratio;
        const auto k = static_cast<std::size_t>(std::floor(p));
        const std::size_t a = std::min(k, n - 1);
        // Both indexes stop at the last sample. With 4 samples at 8000 Hz the ratio is 2, and
        // output 7 falls at 3.5: a and b are both 3, so the last sample is repeated instead of
        // reading past the end.
        const std::size_t b = std::min(k + 1, n - 1);
        const auto frac = static_cast<float>(p - static_cast<double>(k));
        out[i] = (samples[b] - samples[a]) * frac + samples[a];
    }
    return out;
}

// Batches are lined up at their first samples. With no audio at all, all_silent stays true, so
// callers must check had_audio as well.
MixedAudio drain_and_mix(const std::vector<StreamingSource>& sources) {
    MixedAudio mixed;
    std::vector<std::vector<float>> converted;
    for (const StreamingSource& source : sources) {
        Bytes taken;
        {
            auto ring = source.ring->lock();
            if (ring.poisoned() || ring->empty()) continue;
            // Swapping with an empty buffer empties the ring at little cost, so the lock is
            // released before the slower silence test and conversion.
            taken.swap(*ring);
        }
        mixed.had_audio = true;
        if (!is_silent(taken, source.format.bits, source.format.is_integer)) mixed.all_silent = false;
        converted.push_back(to_mono_16k(taken, source.format));
    }
    if (converted.size() == 1) {
        mixed.samples = std::move(converted.front());
    } else if (converted.size() > 1) {
        std::size_t longest = 0;
        for (const auto& c : converted) longest = std::max(longest, c.size());
        mixed.samples.resize(longest);
        for (std::size_t i = 0; i < longest; ++i) {
            float sum = 0.0F;
            std::size_t count = 0;
            for (const auto& c : converted) {
                if (i < c.size()) {
                    sum += c[i];
                    ++count;
                }
            }
            // Divides by the sources that still have a sample at i, so 0.8 and 0.4 give 0.6, and
            // past the end of the shorter one the longer keeps its full level. The count is at
            // least 1 because i stays below the longest size.
            mixed.samples[i] = std::clamp(sum / static_cast<float>(count), -1.0F, 1.0F);
        }
    }
    return mixed;
}

std::optional<StreamingSetup> prepare_streaming(const platform::AppHandle& app,
                                                const std::shared_ptr<const Environment>& env,
                                                const std::filesystem::path& models_folder, const std::string& engine,
                                                const std::optional<std::string>& variant,
                                                const std::optional<std::string>& device) {
    try {
        // The lambda may capture by reference because get() waits for it in this frame; get() also
        // rethrows what the job threw, which the catch below handles.
        auto built = runtime::run_blocking([&] {
                         return prepare_streaming_recognizer(*env, models_folder, engine, variant, device);
                     }).get();
        if (!built) {
            logging::error(k_target,
                           fmt::format("live: failed to build streaming recognizer: {}", built.error().message()));
            emit_live_error(app, fmt::format("Could not load the streaming model for live transcription: {}",
                                             built.error().message()));
            return std::nullopt;
        }
        Result<engines::SherpaOnlineStream> stream = (*built)->create_stream();
        if (!stream) {
            logging::error(k_target,
                           fmt::format("live: failed to build streaming recognizer: {}", stream.error().message()));
            emit_live_error(app, fmt::format("Could not load the streaming model for live transcription: {}",
                                             stream.error().message()));
            return std::nullopt;
        }
        return StreamingSetup{std::move(built).value(),
                              std::make_shared<engines::SherpaOnlineStream>(std::move(stream).value())};
    } catch (const std::exception& e) {
        logging::error(k_target, fmt::format("live: streaming recognizer build task panicked: {}", e.what()));
        emit_live_error(app, "Could not initialize the streaming model.");
        return std::nullopt;
    }
}

void run_streaming(StreamingRun run) {
    // Copied before run is moved into the thread's body, since the wait below still needs it.
    const std::shared_ptr<OneShotSignal> signal = run.stop;
    auto halted = std::make_shared<std::atomic<bool>>(false);
    auto body = std::make_shared<DecodeThread>(DecodeThread{std::move(run), halted});
    std::thread thread;
    try {
        thread = threads::start("live-streaming-decode", [body] { body->run_reporting_failure(); });
    } catch (const std::system_error& e) {
        // Without the thread nothing is recognised; the session still ends as usual at the stop.
        logging::error(k_target, fmt::format("live streaming: cannot start the decode thread: {}", e.what()));
    }
    signal->wait();
    logging::debug(k_target, "live streaming: abort signal received");
    // Must come before the join: the decode loop ends on this flag, not on the signal itself.
    halted->store(true);
    // Not joinable if the start failed. A thread that already ended on an error still has to be
    // joined.
    if (thread.joinable()) thread.join();
}

}  // namespace orlavinth::live
