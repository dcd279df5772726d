// whisper.cpp counts samples in an int: refuse audio beyond that (about 37 hours at 16 kHz) instead of wrapping.
#pragma once

#include <climits>
#include <cstddef>

#include "result.hpp"

namespace nolt {

inline Result<void> check_sample_limit(std::size_t samples) {
    if (samples > static_cast<std::size_t>(INT_MAX)) {
        return make_error(ErrorCode::decode_failed, "The audio is too long: at most 37 hours can be transcribed.");
    }
    return {};
}

}  // namespace nolt
