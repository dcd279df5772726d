// The audio endpoints as the front end sees them: every active endpoint with its position, its description and
// whether it is a default one; and finding an endpoint again by that position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "platform/audio_devices.hpp"

namespace orlavinth::audio {

struct ListedEndpoint {
    bool is_default = false;  // its text equals that of the default capture or render endpoint
    bool is_input = false;
    std::size_t position = 0;  // in the enumeration, counting endpoints left out
    std::string name;
};

// Endpoints whose description cannot be read are left out; their positions stay used. Fails only when the
// enumeration fails, with the layer's text.
Result<std::vector<ListedEndpoint>> list_endpoints(platform::audio::AudioDevices& devices);

// A device id: an optional "+" and decimal digits that fit 64 bits.
std::optional<std::uint64_t> parse_device_id(std::string_view id);

}  // namespace orlavinth::audio
