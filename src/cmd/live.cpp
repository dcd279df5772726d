/*
 * Carries the front end's start and stop of a live transcription session to the live library.
 * Starting packs a long argument list into one request and passes it on with the sidecar state and
 * the live state; stopping needs the live state alone. Both commands receive the same managed live
 * state, which is how a stop reaches the session that an earlier start put there. Building the
 * command table also registers the live caches.
 */
#include "cmd/live.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "cmd/audio.hpp"
#include "cmd/managed_states.hpp"
#include "live/recognizer_caches.hpp"
#include "live/session.hpp"

namespace orlavinth::cmd::live {

namespace {

using Text = std::optional<std::string>;
using audio::AudioDevice;

// Keeps an absent device absent instead of inventing an empty id and name, so the session code can
// see that nothing was chosen. Only the id and name are carried over.
std::optional<orlavinth::live::DeviceChoice> choice(const std::optional<AudioDevice>& device) {
    if (!device) return std::nullopt;
    return orlavinth::live::DeviceChoice{device->id, device->name};
}

// Sets no defaults: values the front end left out stay empty in the request, and the session code
// has to deal with them.
CodedResult start(const Call& call, const std::optional<AudioDevice>& device,
                  const std::optional<AudioDevice>& output_device, const Text& lang, bool translate,
                  const Text& diarize_model, const Text& init_prompt, std::optional<bool> skip_silence,
                  std::optional<float> pass_window_sec, std::optional<std::uint64_t> update_interval_ms,
                  std::optional<float> max_buffer_sec, std::optional<bool> live_transcribe, const Text& session_tag,
                  const Text& live_engine, const Text& live_variant, const Text& compute_device,
                  const Text& streaming_engine, const Text& streaming_variant, const Text& vad_model,
                  std::optional<bool> agreement, const std::shared_ptr<NoltState>& nolt,
                  const std::shared_ptr<LiveState>& state) {
    // The braces fill the request by position, so this order must match the fields of LiveRequest.
    // Many neighbours share a type: exchanging live_engine and live_variant, both optional
    // strings, would compile and pass each value under the other's meaning.
    orlavinth::live::LiveRequest request{choice(device),   choice(output_device), lang,
                                         translate,        diarize_model,         init_prompt,
                                         skip_silence,     pass_window_sec,       update_interval_ms,
                                         max_buffer_sec,   live_transcribe,       session_tag,
                                         live_engine,      live_variant,          compute_device,
                                         streaming_engine, streaming_variant,     vad_model,
                                         agreement};
    return orlavinth::live::start_live_transcription(call.app, request, *nolt, *state);
}

CodedResult stop(const Call&, const std::shared_ptr<LiveState>& state) {
    return orlavinth::live::stop_live_transcription(*state);
}

}  // namespace

std::vector<CommandEntry> commands() {
    // Registered with the table, so `release_models` empties them even before the first session.
    orlavinth::live::register_live_caches();
    using String = std::string;
    // The keys below follow the parameters of start one by one, with the two managed states last.
    // `translate` is the only value the front end must send; the others may be missing. A new
    // option needs a place in this list, in start and in the request.
    return {
        command("start_live_transcription", Kind::async)
            .args(optional<AudioDevice>("device"), optional<AudioDevice>("outputDevice"), optional<String>("lang"),
                  required<bool>("translate"), optional<String>("diarizeModel"), optional<String>("initPrompt"),
                  optional<bool>("skipSilence"), optional<float>("passWindowSec"),
                  optional<std::uint64_t>("updateIntervalMs"), optional<float>("maxBufferSec"),
                  optional<bool>("liveTranscribe"), optional<String>("sessionTag"), optional<String>("liveEngine"),
                  optional<String>("liveVariant"), optional<String>("computeDevice"),
                  optional<String>("streamingEngine"), optional<String>("streamingVariant"),
                  optional<String>("vadModel"), optional<bool>("agreement"), managed<NoltState>("noltState"),
                  managed<LiveState>("liveState"))
            .run(start),
        command("stop_live_transcription", Kind::async).args(managed<LiveState>("liveState")).run(stop),
    };
}

}  // namespace orlavinth::cmd::live
