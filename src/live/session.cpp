/*
 * Runs a live session from the start call to its final event. The start reserves the single place,
 * opens the devices, installs the session in LiveState and spawns the task that runs it. Capture
 * fills one ring per source; the task either hands the rings to the streaming run or empties them
 * at intervals into chunk files, which other tasks recognise one at a time behind the gate. The
 * stop signal ends that work, and the end then closes capture, settles the audio files, waits for
 * the last words and sends `live_session_ended`.
 */
#include "live/session.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "app_env/paths.hpp"
#include "audio/audio_device_list.hpp"
#include "audio/ffmpeg.hpp"
#include "base/logging.hpp"
#include "base/runtime.hpp"
#include "base/threads.hpp"
#include "base/utf8_text.hpp"
#include "live/agreement.hpp"
#include "live/audio_math.hpp"
#include "live/capture.hpp"
#include "live/chunk_paths.hpp"
#include "live/environment.hpp"
#include "live/recognizer_caches.hpp"
#include "live/session_audio.hpp"
#include "live/session_parts.hpp"
#include "live/streaming.hpp"
#include "platform/audio_devices.hpp"
#include "platform/event_send.hpp"

namespace orlavinth::live {
namespace {

namespace fs = std::filesystem;
namespace pa = platform::audio;
using std::chrono::milliseconds;

// Ticks that took sound but found no voice in it; at the default interval of 2000 ms that is about
// ten seconds. A voiced tick starts the count again.
constexpr std::uint32_t k_silent_ticks_before_warning = 5;

// Declared ahead for the destructor of Session.
void stop_streams(std::vector<CaptureSource>& sources);

// All that one session owns. The start call and the session's task share it, and the last of them
// to let go runs the destructor, which also cleans up a start refused halfway.
struct Session {
    explicit Session(const platform::AppHandle& handle) : app(handle) {}
    ~Session() {
        // Only a session that never ran (the runtime shutting down) still has its meter here.
        running->store(false);
        // Destroying a joinable std::thread would terminate the process. The meter works on its
        // own copies and shares, so it can outlive the session until it sees the cleared flag.
        if (meter.joinable()) meter.detach();
        // A refused start, or a session whose end never ran, keeps no audio.
        if (!ended) {
            // Capture stops first, so that no block is on its way to a file being discarded.
            stop_streams(sources);
            for (CaptureSource& source : sources)
                if (source.audio) source.audio->discard();
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    platform::AppHandle app;
    std::shared_ptr<const Environment> env;
    // A copy, because the caller's request may be gone while the task runs; the agreement pass
    // gets a pointer to it.
    LiveRequest request;
    LiveOptions options;
    std::vector<CaptureSource> sources;  // microphone first, then the loopback source
    // Set when an in-process path was chosen. The code that prepares the recognisers dereferences
    // it without a check and relies on that.
    std::optional<fs::path> models_folder;
    std::optional<SidecarAddress> sidecar;
    // Shared with the chunk tasks, which can outlast the session when its end gives up waiting.
    std::shared_ptr<ChunkGate> gate = std::make_shared<ChunkGate>();
    std::shared_ptr<OnceError> decode_failed = std::make_shared<OnceError>();
    // Null until the start installs the session. The end dereferences it, so the task must not be
    // spawned earlier.
    std::shared_ptr<std::atomic<bool>> active;                                               // LiveState's flag
    std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(true);  // this session's own
    std::shared_ptr<OneShotSignal> stop;
    // The application's end stops the session like the user's Stop, so it ends while the application is there.
    std::optional<std::stop_callback<std::function<void()>>> on_shutdown;
    // Capture callbacks leave their failure texts here, and the session's task collects and sends
    // them.
    std::shared_ptr<DeviceWatch> watch;
    std::thread meter;  // joined at the end, so no level follows the end
    bool agreement_active = false;
    bool two_sources = false;
    // The chunk in flight at the stop outlasted the wait: the end does not wait for it a second time.
    bool recognition_stuck = false;
    std::shared_ptr<AudioTrouble> audio_trouble = std::make_shared<AudioTrouble>();
    // A source's session audio could not be created: told once the session is installed.
    std::optional<std::string> audio_trouble_at_start;
    // While this is false the destructor throws the audio away.
    bool ended = false;  // the end ran and decided which session audio stays
};

// Selects the format query, the message wording and the file prefix; both roles pick from the same
// endpoint list.
enum class Role { microphone, loopback };

// --- session audio ---

// "mm:ss" of `bytes` of a source's audio.
std::string clock_text(std::uint64_t bytes, const SourceFormat& format) {
    // At 384000 bytes a second, 28800000 bytes are 75 s and give "01:15". Minutes run on past the
    // hour: 3725 s give "62:05". The lower bound of 1 keeps a format without a rate from dividing
    // by zero.
    const std::uint64_t seconds = bytes / std::max<std::uint64_t>(1, format.bytes_per_second());
    return fmt::format("{:02}:{:02}", seconds / 60, seconds % 60);
}

std::string shown_folder(const fs::path& folder) {
    return lossy_utf8(folder.string());
}

// The user's message when the disk refused the session audio after `kept_bytes`.
std::string audio_write_failure(const Error& error, std::uint64_t kept_bytes, const SourceFormat& format,
                                const fs::path& folder) {
    const std::string at = clock_text(kept_bytes, format);
    // A full disk has its own text because the user can do something about it; other errors carry
    // the system's message.
    if (audio::is_out_of_room(error)) {
        return fmt::format(
            "The disk is full: the recording stopped at {} and keeps what was recorded until then. Free some space "
            "on the disk holding {} to record more.",
            at, shown_folder(folder));
    }
    return fmt::format("The recording could not be saved past {}: {}. It keeps what was recorded until then, in {}.",
                       at, error.message(), shown_folder(folder));
}

// The user's message when the session audio's file could not be made at all.
std::string audio_create_failure(const Error& error, const fs::path& folder) {
    if (audio::is_out_of_room(error)) {
        return fmt::format(
            "The disk is full: the recording cannot be saved. Free some space on the disk holding {} "
            "to record.",
            shown_folder(folder));
    }
    return fmt::format("The recording cannot be saved in {}: {}", shown_folder(folder), error.message());
}

// The source's session audio file, written from the start; none when it cannot be made (the session runs on).
std::shared_ptr<SessionAudio> open_session_audio(Session& session, const SourceFormat& format,
                                                 std::string_view prefix) {
    const fs::path folder = session.env->temp_folder();
    // The callback owns copies and shares of what it needs and holds no reference to the session,
    // so it does not depend on the session's lifetime.
    auto on_failure = [app = session.app, trouble = session.audio_trouble, format, folder](std::uint64_t kept,
                                                                                           const Error& error) {
        logging::error(k_target, fmt::format("live: failed to save full audio: {}", error.message()));
        const std::string message = audio_write_failure(error, kept, format, folder);
        // Both sources share one AudioTrouble, and its answer decides whether this message goes
        // out.
        if (trouble->note(message)) emit_live_error(app, message);
    };
    Result<std::shared_ptr<SessionAudio>> audio = SessionAudio::create(
        temp_file(folder, prefix), format, session.env->session_audio_limit, std::move(on_failure));
    if (audio) return std::move(audio).value();
    logging::error(k_target, fmt::format("live: cannot save the session audio: {}", audio.error().message()));
    const std::string message = audio_create_failure(audio.error(), folder);
    // Kept back because the start can still be refused after this point.
    if (session.audio_trouble->note(message)) session.audio_trouble_at_start = message;
    return nullptr;
}

// --- start ---

std::optional<CommandError> open_source(Session& session, pa::AudioDevices& devices, const DeviceChoice& choice,
                                        Role role) {
    // Success returns nullopt and appends a running source; a refusal appends nothing. The caller
    // opens the microphone first, and later code relies on that order to tell the sources apart.
    const bool mic = role == Role::microphone;
    logging::debug(k_target, mic ? fmt::format("live: opening input device (mic): {}", choice.name)
                                 : fmt::format("live: opening output device (speaker): {}", choice.name));
    const std::optional<std::uint64_t> index = audio::parse_device_id(choice.id);
    if (!index) {
        return CommandError{"invalid_device", mic ? "Failed to parse device ID" : "Failed to parse output device ID"};
    }
    // Listed afresh at each start, since the id is a position in this list.
    Result<std::vector<pa::Endpoint>> endpoints = devices.list_active_endpoints();
    if (!endpoints) {
        return CommandError{"device_error",
                            fmt::format("Failed to enumerate devices: {}", endpoints.error().message())};
    }
    // The index is unsigned, so the upper bound is the one to test: with three endpoints 0 to 2
    // are valid and 3 is refused.
    if (*index >= endpoints->size()) {
        return CommandError{"device_not_found", mic ? "Audio device not found" : "Output audio device not found"};
    }
    const pa::Endpoint& endpoint = (*endpoints)[static_cast<std::size_t>(*index)];
    // Loopback records what an output plays, so its format is the render format of that endpoint.
    Result<pa::StreamFormat> format = mic ? devices.capture_format(endpoint) : devices.render_format(endpoint);
    if (!format) {
        return CommandError{"device_error", (mic ? "Failed to get input config: " : "Failed to get output config: ") +
                                                format.error().message()};
    }

    CaptureSource source;
    // The last member says whether samples are integers, hence the negated float test.
    source.format = {format->sample_rate, format->channels,
                     static_cast<std::uint16_t>(pa::sample_bits(format->sample_format)),
                     !pa::is_float(format->sample_format)};
    const LiveOptions& options = session.options;
    const SourceSizes sizes =
        source_sizes(source.format, options.pass_window_sec, options.max_buffer_sec, options.streaming);
    source.chunk_bytes = sizes.chunk_bytes;
    const std::uint64_t ring_limit = sizes.ring_limit;
    // Room for one chunk is reserved before capture starts, so the callback need not grow the ring
    // until that much has gathered.
    source.ring->lock()->reserve(static_cast<std::size_t>(source.chunk_bytes));
    source.level = std::make_shared<LevelTap>(source.format);
    // Both sources of a session are mixed into one file at its end.
    const bool both = session.request.device && session.request.output_device;
    // Created before the stream, so the first captured block already has a file to go to. That is
    // why the failures below must discard it.
    source.audio =
        open_session_audio(session, source.format, !both ? "live_full_" : (mic ? "live_full_mic_" : "live_full_spk_"));

    // The callbacks reach the shared ring, file, level and counters and not `source` itself, which
    // can therefore be moved into the session afterwards.
    Result<std::unique_ptr<pa::InputStream>> stream = open_capture_stream(
        devices, endpoint, *format,
        CaptureTargets{source.ring, source.audio, source.level, ring_limit, options.streaming, source.drops},
        [watch = session.watch](const std::string& text) { watch->failed(text); });
    if (!stream) {
        if (source.audio) source.audio->discard();
        return CommandError{"internal_error", stream.error().message()};
    }
    if (Result<void> started = (*stream)->set_running(pa::StreamState::running); !started) {
        // The stream is closed before its audio is discarded, so no late block can reach the file.
        stream->reset();
        if (source.audio) source.audio->discard();
        return CommandError{
            "stream_error",
            (mic ? "Failed to start mic stream: " : "Failed to start speaker stream: ") + started.error().message()};
    }
    *source.stream->lock() = std::move(*stream);
    session.sources.push_back(std::move(source));
    return std::nullopt;
}

// --- level meter ---

void log_drops(DropCounters& drops) {
    const auto report = [](std::atomic<std::uint64_t>& counter, std::string_view reason) {
        // The exchange reads and clears the counter in one step: bytes added meanwhile show up in
        // the next report and none are reported twice. Relaxed order is enough because no other
        // data hangs on the counter.
        if (const std::uint64_t bytes = counter.exchange(0, std::memory_order_relaxed); bytes > 0) {
            logging::warn(k_target, fmt::format("live capture: dropped {} bytes ({})", bytes, reason));
        }
    };
    report(drops.ring_busy, "ring lock contention");
    report(drops.ring_poisoned, "ring mutex poisoned");
    report(drops.audio_behind, "session audio writer behind");
    if (const std::uint64_t bytes = drops.ring_trimmed.exchange(0, std::memory_order_relaxed); bytes > 0) {
        logging::warn(k_target, fmt::format("live capture: ring buffer full \u2014 dropped {} oldest bytes", bytes));
    }
}

// The meter's own shares of a source, so its thread needs no Session.
struct LevelSource {
    std::shared_ptr<LevelTap> level;
    std::shared_ptr<DropCounters> drops;
};

// Reads the level each capture callback keeps: nothing the meter does can cost the capture a block.
void level_meter_loop(const platform::AppHandle& app, const std::vector<LevelSource>& sources,
                      const std::atomic<bool>& running, const Environment& env) {
    while (running.load()) {
        float level = 0.0F;
        for (const LevelSource& source : sources) {
            // Capture just counts its losses; the slower work of logging them is done on this
            // thread.
            log_drops(*source.drops);
            env.level_reading();
            const float rms = source.level->level();
            // Two sources make one level, the louder: 0.02 and 0.10 give 0.10. A NaN reading is
            // left out, and without a usable one the event carries 0.
            if (!std::isnan(rms)) level = std::max(level, rms);
        }
        (void)platform::emit_json_event(app, "live_level",
                                        platform::Json{{"rms", platform::finite_or_null(static_cast<double>(level))}});
        // The flag is tested once a round, so the join at the session's end may wait for about one
        // pause.
        env.sleep(milliseconds(100));
    }
}

void start_level_meter(Session& session) {
    std::vector<LevelSource> sources;
    for (const CaptureSource& source : session.sources) sources.push_back({source.level, source.drops});
    try {
        session.meter =
            threads::start("live-level", [app = session.app, sources = std::move(sources), running = session.running,
                                          env = session.env] { level_meter_loop(app, sources, *running, *env); });
    } catch (const std::system_error& e) {
        // The session goes on without levels. `meter` stays unjoinable, which the end checks
        // before joining.
        logging::error(k_target, fmt::format("live: cannot start the level meter: {}", e.what()));
    }
}

// --- the session ---

void report_device_failures(Session& session) {
    // Called from the session's task at each tick and again at the end, so a failure between two
    // ticks is still told.
    for (const std::string& text : session.watch->take_unreported()) {
        emit_live_error(session.app, fmt::format("Audio capture stopped: {}", text));
    }
}

// Null means the failure has been logged and told to the user; the session then records without
// recognising.
std::shared_ptr<engines::LiveOfflineRecognizer> prepare_offline(const Session& session) {
    try {
        // The build runs on a blocking worker with copies of its arguments while this task waits.
        // What the worker throws comes out of get, inside the try.
        auto built =
            runtime::run_blocking([env = session.env, models = *session.models_folder,
                                   engine = session.request.live_engine.value_or(""),
                                   variant = session.request.live_variant, device = session.request.compute_device] {
                return prepare_offline_recognizer(*env, models, engine, variant, device);
            }).get();
        if (built) return std::move(built).value();
        logging::error(k_target, fmt::format("live: failed to build recognizer: {}", built.error().message()));
        emit_live_error(session.app, fmt::format("Could not load the selected model for live transcription: {}",
                                                 built.error().message()));
    } catch (const std::exception& e) {
        logging::error(k_target, fmt::format("live: recognizer build task panicked: {}", e.what()));
        emit_live_error(session.app, "Could not initialize the transcription model.");
    }
    return nullptr;
}

// What one source gave at a tick. Empty bytes mean its ring held too little or could not be read.
struct TakenChunk {
    Bytes bytes;
    SourceFormat format;
};

// Each ring that holds at least half a pass window is taken whole.
std::vector<TakenChunk> take_chunks(Session& session) {
    std::vector<TakenChunk> chunks;
    for (CaptureSource& source : session.sources) {
        TakenChunk chunk{{}, source.format};
        auto ring = source.ring->lock();
        // With chunk_bytes at 960000, a ring of 480000 bytes is taken and one of 479999 is left to
        // grow until a later tick. A poisoned ring counts as empty.
        if (!ring.poisoned() && ring->size() >= source.chunk_bytes / 2) {
            chunk.bytes.assign(ring->begin(), ring->end());
            ring->clear();  // the reserved room stays
        }
        // Pushed even when empty, so positions match session.sources and index 0 stays the first
        // source opened.
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

// The file to recognise, or nullopt when none could be written.
std::optional<fs::path> write_chunk_file(Session& session, const std::vector<TakenChunk>& chunks) {
    const fs::path folder = session.env->temp_folder();
    // Two files and a merge are needed when both sources gave sound; otherwise the one that did is
    // written alone.
    if (session.two_sources && chunks.size() == 2 && !chunks[0].bytes.empty() && !chunks[1].bytes.empty()) {
        const fs::path mic = temp_file(folder, "live_mic_");
        const fs::path spk = temp_file(folder, "live_spk_");
        // Both writes are tried before either result is judged, so one failure leaves the other
        // source usable.
        const bool mic_ok = write_temp_wav(mic, chunks[0].bytes, chunks[0].format).ok();
        const bool spk_ok = write_temp_wav(spk, chunks[1].bytes, chunks[1].format).ok();
        if (!mic_ok && !spk_ok) {
            logging::error(k_target, "live transcription: failed to write both temp WAVs");
            remove_quietly(mic);
            remove_quietly(spk);
            return std::nullopt;
        }
        fs::path chosen = mic_ok ? mic : spk;
        if (mic_ok && spk_ok) {
            const fs::path merged = temp_file(folder, "live_merged_");
            // A chunk with half its sources is better than none: when the merge fails the
            // speaker's file goes on alone.
            if (Result<void> mixed = audio::merge_wav_files(mic, spk, merged); mixed) {
                chosen = merged;
            } else {
                logging::warn(k_target, fmt::format("live: ffmpeg merge failed, using speaker-only: {}",
                                                    mixed.error().message()));
                remove_quietly(merged);
                chosen = spk;
            }
        }
        // One file leaves this branch. After a merge both inputs go, and after a failed write or
        // merge the file that was not chosen goes.
        if (chosen != mic) remove_quietly(mic);
        if (chosen != spk) remove_quietly(spk);
        return chosen;
    }
    // The callers return before this point when all chunks are empty, so `first` is dereferenced
    // without a check.
    const auto first = std::find_if(chunks.begin(), chunks.end(), [](const TakenChunk& c) { return !c.bytes.empty(); });
    const fs::path file = temp_file(folder, "live_chunk_");
    if (Result<WrittenWav> written = write_temp_wav(file, first->bytes, first->format); !written) {
        logging::error(k_target,
                       fmt::format("live transcription: failed to write temp WAV: {}", written.error().message()));
        emit_live_error(session.app, fmt::format("Failed to write audio chunk: {}", written.error().message()));
        remove_quietly(file);
        return std::nullopt;
    }
    return file;
}

void dispatch_chunk(Session& session, fs::path file, double t,
                    const std::shared_ptr<engines::LiveOfflineRecognizer>& offline) {
    ChunkJob job{session.app, session.env, std::move(file), session.gate, t, session.decode_failed};
    // Entered here and not inside the task: the next tick must find the gate busy even if the task
    // has not begun to run. The job leaves it.
    session.gate->enter();
    // A recogniser selects the in-process path, and null the sidecar.
    if (offline) {
        runtime::spawn_task([job = std::move(job), offline, window = session.options.pass_window_sec] {
            transcribe_chunk_in_process(job, offline, window);
        });
    } else {
        // Built before the job is moved into the task, because it reads the job's file path.
        sidecar_client::TranscribeOptions options = live_chunk_options(session.request, job.file);
        runtime::spawn_task([job = std::move(job), options = std::move(options), sidecar = session.sidecar] {
            transcribe_chunk_via_nolt(job, options, sidecar);
        });
    }
}

// One voiced source is enough to keep the whole tick. An empty chunk counts as unvoiced.
bool any_voiced(const std::vector<TakenChunk>& chunks) {
    return std::any_of(chunks.begin(), chunks.end(), [](const TakenChunk& c) {
        return !c.bytes.empty() && !is_silent(c.bytes, c.format.bits, c.format.is_integer);
    });
}

// Calling it again does nothing for streams already closed. The chunk loop calls it at the stop
// and the end of the session once more, which also covers the streaming path and failures.
void stop_streams(std::vector<CaptureSource>& sources) {
    for (CaptureSource& source : sources) {
        std::unique_ptr<pa::InputStream> stream;
        {
            auto guard = source.stream->lock();
            if (guard.poisoned()) continue;
            // Taken out under the lock and closed after it is released, so the closing does not
            // hold up others who want the lock. The slot left behind is null.
            stream = std::move(*guard);
        }
        if (!stream) continue;
        (void)stream->set_running(pa::StreamState::paused);
        stream.reset();  // the capture ends here
    }
}

// What was said after the last take would otherwise never be recognised, and those are a dictation's last
// words: once the chunk in flight is done, the rest of the rings goes to the recogniser as a last chunk.
void recognise_rest(Session& session, const std::shared_ptr<engines::LiveOfflineRecognizer>& offline,
                    SessionClock::time_point clock_start) {
    // Waiting before the take keeps to one chunk at a time, as in the loop.
    if (!session.gate->wait_free(session.env->recognition_wait)) {
        logging::warn(k_target, "live: the chunk in flight is still being recognised; ending without the rest");
        session.recognition_stuck = true;
        return;
    }
    std::vector<TakenChunk> chunks = take_chunks(session);
    if (std::all_of(chunks.begin(), chunks.end(), [](const TakenChunk& c) { return c.bytes.empty(); })) return;
    if (session.options.skip_silence && !any_voiced(chunks)) return;
    const double t = std::chrono::duration<double>(session.env->now() - clock_start).count();
    // The job is started and not awaited here: the end of the session waits at the gate for its
    // words.
    if (std::optional<fs::path> file = write_chunk_file(session, chunks)) {
        dispatch_chunk(session, std::move(*file), t, offline);
    }
}

void chunk_loop(Session& session, const std::shared_ptr<engines::LiveOfflineRecognizer>& offline, bool transcribing,
                SessionClock::time_point clock_start) {
    const Environment& env = *session.env;
    const LiveOptions& options = session.options;
    std::uint32_t silent_ticks = 0;
    bool silence_warned = false;
    std::optional<AgreementWindow> window;
    // Agreement is switched on for single-source sessions, so the front source is the whole input.
    if (session.agreement_active) window.emplace(session.sources.front().format);
    const AgreementContext agreement{session.app, session.env, &session.request, session.sidecar, session.gate};

    while (true) {
        // This wait both paces the loop and notices the stop, so a stop need not sit out the rest
        // of the interval.
        const bool stopped = env.wait_for_stop(*session.stop, milliseconds(options.update_interval_ms));
        // Done before the stop is examined, so the last tick also reports device failures.
        report_device_failures(session);
        if (stopped) {
            logging::debug(k_target, "live transcription: abort signal received");
            // Capture ends at the stop: sound after it would only push the last words out of a full ring while
            // the chunk in flight is recognised.
            stop_streams(session.sources);
            // An agreement session settles its remaining words from the window; other recognising
            // sessions send what is left in the rings.
            if (window) {
                window->flush(session.app);
            } else if (transcribing) {
                recognise_rest(session, offline, clock_start);
            }
            return;
        }
        // The rings are left alone while a chunk is in work, so their sound is not lost by the
        // skip: the next free tick gets a longer chunk, within the ring's limit.
        if (session.gate->busy()) {
            logging::debug(k_target, "live transcription: skipping chunk, previous still processing");
            continue;
        }
        std::vector<TakenChunk> chunks = take_chunks(session);
        if (std::all_of(chunks.begin(), chunks.end(), [](const TakenChunk& c) { return c.bytes.empty(); })) continue;
        const double t = std::chrono::duration<double>(env.now() - clock_start).count();
        // Appended ahead of the silence check, so the window also receives the silent stretches
        // and its audio follows the session's time.
        if (window) window->append(chunks.front().bytes, t);

        if (options.skip_silence) {
            if (any_voiced(chunks)) {
                silent_ticks = 0;
            } else {
                logging::debug(k_target, "live transcription: skipping silent chunk");
                ++silent_ticks;
                // The flag is not cleared again, so the hint appears once a session even if speech
                // returns and stops.
                if (silent_ticks >= k_silent_ticks_before_warning && !silence_warned) {
                    silence_warned = true;
                    emit_live_error(
                        session.app,
                        fmt::format("{}, or turn off 'Skip silence' in Settings \u2192 Advanced.", k_no_speech));
                }
                // With uncommitted words in the window a silent tick still runs a pass, giving
                // them a chance to be settled. Otherwise silence costs no recognition.
                if (!(window && window->has_uncommitted())) continue;
            }
        }
        // Tested after the take, so a session that just records still empties its rings and can
        // still warn about silence.
        if (!transcribing) continue;
        if (window) {
            run_agreement_pass(*window, agreement);
            continue;
        }
        // If no file could be written this chunk is dropped, and the loop goes on with the next
        // tick.
        if (std::optional<fs::path> file = write_chunk_file(session, chunks)) {
            dispatch_chunk(session, std::move(*file), t, offline);
        }
    }
}

// A source's session audio once its file is finished: the file, or nullopt when it holds nothing worth keeping
// (it is removed then). Not one whole frame is no recording. The sound server hands over an idle output's loopback
// as digital silence, where other systems' loopback capture delivers nothing while nothing plays: a loopback
// source that heard zeros alone counts as empty, so a session in which nothing played leaves no file. A
// microphone's silence is still a recording.
std::optional<fs::path> finish_session_audio(const Session& session, std::size_t index) {
    const CaptureSource& source = session.sources[index];
    if (!source.audio) return std::nullopt;
    const SessionAudio::Kept kept = source.audio->finish();
    // Sources are opened microphone first, so index 1 is loopback, and index 0 is loopback when no
    // microphone was requested.
    const bool loopback = index > 0 || !session.request.device;
    if (kept.data_bytes == 0 || (loopback && !kept.heard)) {
        remove_quietly(source.audio->path());
        return std::nullopt;
    }
    if (kept.cut) {
        // With 384000 bytes a second, 3840000 captured bytes beyond the kept ones are reported as
        // 10.0 s that did not fit.
        const auto per_second = static_cast<double>(std::max<std::uint64_t>(1, source.format.bytes_per_second()));
        logging::warn(k_target, fmt::format("live: session audio stopped at the WAV size limit: {} keeps the first "
                                            "{:.1f} s, the last {:.1f} s did not fit",
                                            source.audio->path().filename().string(),
                                            static_cast<double>(kept.data_bytes) / per_second,
                                            static_cast<double>(kept.captured_bytes - kept.data_bytes) / per_second));
    }
    return source.audio->path();
}

// Brings one or two source files down to a single path, or nullopt when nothing was worth keeping.
// It needs at least one source, which the start ensures.
std::optional<fs::path> save_session_audio(Session& session) {
    std::vector<std::optional<fs::path>> files;
    // All files are finished before any choice is made, so an early return leaves none of them
    // open.
    for (std::size_t i = 0; i < session.sources.size(); ++i) files.push_back(finish_session_audio(session, i));
    if (files.size() == 1) return files[0];
    const std::optional<fs::path>& mic = files[0];
    const std::optional<fs::path>& spk = files[1];
    if (!mic && !spk) return std::nullopt;
    const fs::path folder = session.env->temp_folder();
    if (!mic || !spk) {
        // One source alone is the session audio, under the name of a single source's.
        const fs::path& alone = mic ? *mic : *spk;
        const fs::path renamed = temp_file(folder, "live_full_");
        std::error_code ec;
        fs::rename(alone, renamed, ec);
        // A failed rename costs just the name: the recording is complete under its old one.
        return ec ? alone : renamed;
    }
    const fs::path merged = temp_file(folder, "live_full_merged_");
    // When the merge fails the microphone's recording is kept, whereas a live chunk falls back to
    // the speaker.
    if (Result<void> mixed = audio::merge_wav_files(*mic, *spk, merged); !mixed) {
        logging::error(k_target, fmt::format("live: ffmpeg merge failed for full audio: {}", mixed.error().message()));
        remove_quietly(merged);
        remove_quietly(*spk);
        return mic;
    }
    remove_quietly(*mic);
    remove_quietly(*spk);
    return merged;
}

// The order matters: capture stops before the files are finished, the last chunk's segments and
// the last level come before the end event, and the session counts as over before that event is
// sent.
void end_session(Session& session) {
    stop_streams(session.sources);
    std::optional<fs::path> saved;
    try {
        // A failure to save is caught here so that the steps below still run and the front end
        // gets its event.
        saved = save_session_audio(session);
    } catch (const std::exception& e) {
        logging::error(k_target, fmt::format("live: failed to save full audio: {}", e.what()));
    }
    // Set even when saving threw, so the destructor does not discard audio that may be on the
    // disk.
    session.ended = true;
    report_device_failures(session);
    // The words of a chunk still being recognised belong before the end.
    if (!session.recognition_stuck && !session.gate->wait_free(session.env->recognition_wait)) {
        logging::warn(k_target, "live: the last chunk is still being recognised; ending without it");
    }
    // The last counts, read once capture has stopped. The meter may still run, but a count taken
    // by one is not seen by the other.
    for (const CaptureSource& source : session.sources) log_drops(*source.drops);
    session.running->store(false);
    if (session.meter.joinable()) session.meter.join();
    // Cleared before the event goes out: a front end that starts a new session on receiving it
    // would otherwise be refused as already running.
    session.active->store(false);
    platform::Json ended = platform::Json::object();
    // The keys are present in each event, with null for what is missing.
    ended["wav_path"] = saved ? platform::Json(lossy_utf8(saved->string())) : platform::Json();
    ended["tag"] = session.request.session_tag ? platform::Json(*session.request.session_tag) : platform::Json();
    // Why the audio is missing or ends early, for the screen that would otherwise only see no file.
    const std::optional<std::string> trouble = session.audio_trouble->first();
    ended["audio_error"] = trouble ? platform::Json(*trouble) : platform::Json();
    (void)platform::emit_json_event(session.app, "live_session_ended", ended);
    logging::debug(k_target, "live transcription session ended");
}

// Recognises until the stop.
void run_until_stopped(const std::shared_ptr<Session>& session) {
    const LiveOptions& options = session->options;
    std::shared_ptr<engines::LiveOfflineRecognizer> offline;
    // Capture is running already, so what is said while the model loads gathers in the rings,
    // within their limit.
    if (options.in_process_chunks) offline = prepare_offline(*session);
    std::optional<StreamingSetup> streaming;
    if (options.streaming) {
        streaming = prepare_streaming(session->app, session->env, *session->models_folder,
                                      session->request.streaming_engine.value_or(""),
                                      session->request.streaming_variant, session->request.compute_device);
    }
    // A recogniser that could not be prepared turns recognition off and not the session: with
    // in-process chunks and a null `offline` this is false, and the chunk loop merely keeps the
    // recording going.
    const bool transcribing =
        options.live_transcribe && !(options.in_process_chunks && !offline) && !(options.streaming && !streaming);
    // Taken once the models are ready, so event times count from here and not from the first
    // captured sample.
    const SessionClock::time_point clock_start = session->env->now();
    // A streaming session whose setup failed takes the other branch, where `transcribing` is
    // false.
    if (streaming) {
        std::vector<StreamingSource> sources;
        for (const CaptureSource& source : session->sources) sources.push_back({source.ring, source.format});
        run_streaming(StreamingRun{session->app, session->env, std::move(sources), clock_start, std::move(*streaming),
                                   session->stop});
        report_device_failures(*session);
    } else {
        chunk_loop(*session, offline, transcribing, clock_start);
    }
}

void report_failure(const Session& session, std::string_view what) {
    logging::error(k_target, fmt::format("live: the session failed: {}", what));
    emit_live_error(session.app, fmt::format("Live transcription stopped: {}", what));
}

// The front end waits for the end without a limit of its own: whatever fails inside, the session still ends.
void run_live_session(const std::shared_ptr<Session>& session) {
    try {
        run_until_stopped(session);
    } catch (const std::exception& e) {
        report_failure(*session, e.what());
    } catch (...) {
        report_failure(*session, "unknown error");
    }
    end_session(*session);
}

}  // namespace

// Returns once the session is installed and its task spawned. Models are loaded in that task, so
// their failures arrive as events and not as this call's error.
CodedResult start_live_transcription(const platform::AppHandle& app, const LiveRequest& request,
                                     sidecar_client::NoltState& nolt, live::LiveState& live) {
    {
        auto data = live.lock();
        if (data->active->load() || data->starting) {
            return CommandError{"already_active", "Live transcription is already running"};
        }
        // The flag holds the place after the lock is released, so devices are opened without
        // keeping the state locked.
        data->starting = true;
    }
    // Until the session is installed, every way out gives the start up again.
    struct Reservation {
        live::LiveState& live;
        bool kept = false;
        ~Reservation() {
            // Skipped once the session is installed: `starting` has been cleared by then, and a
            // later start may have set it for itself.
            if (!kept) live.lock()->starting = false;
        }
    } reservation{live};

    register_live_caches();
    auto session = std::make_shared<Session>(app);
    session->env = environment(app);
    session->request = request;
    session->options = normalize_options(request);
    const LiveOptions& options = session->options;

    // Settled before any device is opened, so a missing folder is refused without touching the
    // hardware.
    if (options.streaming || options.in_process_chunks) {
        Result<fs::path> models = app_env::models_folder_path();
        if (!models) {
            return CommandError{"models_folder",
                                fmt::format("Could not locate the models folder: {}", models.error().message())};
        }
        session->models_folder = std::move(models).value();
    }
    session->sidecar = session->env->sidecar(nolt);
    // Sessions that decode in-process or just record can start without a sidecar.
    if (options.sidecar_chunks() && !session->sidecar) return CommandError{"no_model", "Please load model first"};

    session->stop = std::make_shared<OneShotSignal>();
    // A microphone and a speaker make 2; the watch is told how many sources to expect.
    const std::size_t wanted = (request.device ? 1U : 0U) + (request.output_device ? 1U : 0U);
    session->watch = std::make_shared<DeviceWatch>(wanted, session->stop);
    const std::shared_ptr<pa::AudioDevices> devices = pa::audio_devices(app);
    if (request.device) {
        if (auto refused = open_source(*session, *devices, *request.device, Role::microphone))
            return std::move(*refused);
    }
    if (request.output_device) {
        // On a refusal here the microphone may be running already. Dropping the session closes it
        // and discards its audio.
        if (auto refused = open_source(*session, *devices, *request.output_device, Role::loopback)) {
            return std::move(*refused);
        }
    }
    if (session->sources.empty()) {
        return CommandError{"no_device", "No audio device selected. Please select a microphone or speaker."};
    }
    session->two_sources = session->sources.size() > 1;
    // With two sources the option may be true while the pass stays off; the chunks are then merged
    // and go to the sidecar as usual.
    session->agreement_active = options.agreement && session->sources.size() < 2;

    {
        // All of this happens under one lock, so a stop call sees either no session or one whose
        // signal it can fire.
        auto data = live.lock();
        data->abort = session->stop;
        data->starting = false;
        data->active->store(true);
        session->active = data->active;
        reservation.kept = true;
    }
    // If shutdown was requested before this line, the callback runs right here and the loop ends
    // at its first wait. It holds the signal and not the session, so the session does not keep
    // itself alive.
    session->on_shutdown.emplace(runtime::stop_token(), [stop = session->stop] { stop->fire(); });
    if (session->audio_trouble_at_start) emit_live_error(app, *session->audio_trouble_at_start);
    // Started before the task is spawned, because the end of the task joins `meter` and the two
    // must not touch it at once.
    start_level_meter(*session);
    // The task's share keeps the session alive after this call returns.
    runtime::spawn_task([session] { run_live_session(session); });
    return platform::Json(nullptr);
}

// Asks for the stop and returns without waiting; `live_session_ended` tells when the session is
// over.
CodedResult stop_live_transcription(live::LiveState& live) {
    auto data = live.lock();
    if (!data->active->load()) {
        return CommandError{"not_active", "No live transcription session is running"};
    }
    // The signal is taken out, so a second stop while the session is still ending succeeds and
    // fires nothing.
    if (std::shared_ptr<OneShotSignal> abort = std::exchange(data->abort, nullptr)) abort->fire();
    return platform::Json(nullptr);
}

}  // namespace orlavinth::live
