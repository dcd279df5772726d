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

// The most audio a byte of a real recording holds, at 16 kHz: a quarter of a second, beyond even a speech codec's
// silence. A file that decodes to more claims a rate or a length no recording has (a few bytes declaring a rate of
// 1 Hz), and whisper's work would follow the claim.
inline constexpr std::size_t max_samples_per_input_byte = 16000 / 4;

inline Result<void> check_sample_density(std::size_t samples, std::size_t input_bytes) {
    if (samples / max_samples_per_input_byte > input_bytes) {
        return make_error(ErrorCode::decode_failed,
                          "The audio file decodes to more audio than a file of its size can hold: it is not a "
                          "recording that can be transcribed.");
    }
    return {};
}

}  // namespace nolt
