// What a live session reaches outside itself, gathered so tests can replace it: the session clock and its
// waits, the folder of temporary files, the size limit of the session audio, the recogniser builders and the
// sidecar. The application uses the defaults; a test registers its own Environment as a managed state.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "audio/wav.hpp"
#include "base/error.hpp"
#include "base/http_client.hpp"
#include "base/sync.hpp"
#include "engines/live_recognizers.hpp"
#include "engines/streaming_recognizer.hpp"
#include "platform/app_handle.hpp"
#include "sidecar_client/nolt_state.hpp"
#include "sidecar_client/nolt_transcription_request.hpp"

namespace orlavinth::live {

using SessionClock = std::chrono::steady_clock;

// The sidecar a session sends its chunks to, as it was when the session started.
struct SidecarAddress {
    http::Client client;
    std::string base_url;
};

// Every item of one answer, handed over as it arrives.
using ItemSink = std::function<void(const sidecar_client::NoltItem& item)>;

struct Environment {
    std::function<SessionClock::time_point()> now = [] { return SessionClock::now(); };
    // Waits up to `interval` for `stop`; whether it fired. A chunk loop tick.
    std::function<bool(const OneShotSignal& stop, std::chrono::milliseconds interval)> wait_for_stop =
        [](const OneShotSignal& stop, std::chrono::milliseconds interval) { return stop.wait_for(interval); };
    // How long one recognition may take: the end of a session waits this long for the chunk in flight, then for
    // the rest of the rings, and an agreement pass that has not answered by then is dropped. A large Whisper model
    // on a slow or busy CPU may take a minute or two for a full ring; a recogniser that has not answered by then is
    // stuck, and the session must not wait for it forever.
    std::chrono::milliseconds recognition_wait = std::chrono::minutes(3);
    // Sample bytes one file of session audio keeps: the WAV format's own limit, which about three hours of
    // 48 kHz stereo float reach. What passes it is left out with a WARN.
    std::uint64_t session_audio_limit = audio::k_max_data_bytes;
    // The pause of the level meter and of the streaming polls.
    std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds d) {
        std::this_thread::sleep_for(d);
    };
    // Called by the level meter as it reads each source's level: a test holds the meter there.
    std::function<void()> level_reading = [] {};
    // Where chunk files and the session audio go.
    std::function<std::filesystem::path()> temp_folder;
    std::function<Result<std::shared_ptr<engines::LiveOfflineRecognizer>>(const std::filesystem::path& models_folder,
                                                                          const std::string& engine,
                                                                          const std::optional<std::string>& variant)>
        build_offline;
    std::function<Result<std::shared_ptr<engines::StreamingRecognizer>>(const std::filesystem::path& folder,
                                                                        const std::string& label)>
        build_streaming;
    // The running sidecar's client and address, copied under the state's lock; nullopt when none runs.
    std::function<std::optional<SidecarAddress>(sidecar_client::NoltState& state)> sidecar;
    // Sends one file to the sidecar and passes on every item of the answer; an error when no answer stream
    // could be started. Setting `abort` (any thread) drops the transfer: the answer ends early.
    std::function<Result<void>(const SidecarAddress& sidecar, const sidecar_client::TranscribeOptions& options,
                               const ItemSink& on_item, const std::shared_ptr<std::atomic<bool>>& abort)>
        transcribe;

    // The real clock, folders, builders and sidecar.
    static Environment standard();
};

// The Environment registered with the application, or the standard one.
std::shared_ptr<const Environment> environment(const platform::AppHandle& app);

}  // namespace orlavinth::live
