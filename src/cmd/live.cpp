#include "cmd/live.hpp"

#include <cstdint>
#include <string>

#include "cmd/audio.hpp"
#include "cmd/managed_states.hpp"

namespace orlavinth::cmd::live {

std::vector<CommandEntry> commands() {
    using Text = std::string;
    using audio::AudioDevice;
    return {
        command("start_live_transcription", Kind::async)
            .args(optional<AudioDevice>("device"), optional<AudioDevice>("outputDevice"), optional<Text>("lang"),
                  required<bool>("translate"), optional<Text>("diarizeModel"), optional<Text>("initPrompt"),
                  optional<bool>("skipSilence"), optional<float>("passWindowSec"),
                  optional<std::uint64_t>("updateIntervalMs"), optional<float>("maxBufferSec"),
                  optional<bool>("liveTranscribe"), optional<Text>("sessionTag"), optional<Text>("liveEngine"),
                  optional<Text>("liveVariant"), optional<Text>("computeDevice"), optional<Text>("streamingEngine"),
                  optional<Text>("streamingVariant"), optional<Text>("vadModel"), optional<bool>("agreement"),
                  managed<NoltState>("noltState"), managed<LiveState>("liveState"))
            .run(not_available_coded),
        command("stop_live_transcription", Kind::async).args(managed<LiveState>("liveState")).run(not_available_coded),
    };
}

}  // namespace orlavinth::cmd::live
