// Audio endpoints as the front end sees them, and multi-device recording.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "cmd/command_family.hpp"

namespace orlavinth::cmd::audio {

// One audio endpoint; also read back from the front end by recording and live capture.
struct AudioDevice {
    bool is_default = false;  // its name is that of the default capture or render endpoint
    bool is_input = false;    // capture endpoint; false for a render endpoint captured by loopback
    std::string id;           // 0-based position, in decimal, among the active endpoints of both directions
    std::string name;
};

std::vector<CommandEntry> commands();

}  // namespace orlavinth::cmd::audio

namespace orlavinth {

template <>
struct RecordTraits<cmd::audio::AudioDevice> {
    using R = cmd::audio::AudioDevice;
    static constexpr std::string_view name = "AudioDevice";
    static constexpr auto fields = std::tuple{field("isDefault", &R::is_default), field("isInput", &R::is_input),
                                              field("id", &R::id), field("name", &R::name)};
};

}  // namespace orlavinth
