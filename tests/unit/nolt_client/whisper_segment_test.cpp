/*
 * Checks the conversion of segment times from seconds to whole centiseconds, and the JSON written
 * for a converted segment.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "sidecar_client/whisper_segment.hpp"

namespace orlavinth::sidecar_client {
namespace {

TEST(Centiseconds, GivesBackEveryCentisecondTheSidecarWroteAsSeconds) {
    // The sidecar writes whisper's centiseconds c as c / 100; plain truncation of c / 100 * 100 loses one
    // centisecond for 29, 57, 58, 113 and about 4.6 % of all values.
    for (std::int64_t c = 0; c < 100000; ++c) {
        // The range reaches 999.99 seconds, and negative times must mirror positive ones.
        const double seconds = static_cast<double>(c) / 100.0;
        ASSERT_EQ(centiseconds(seconds), c) << seconds;
        ASSERT_EQ(centiseconds(-seconds), -c) << -seconds;
    }
}

TEST(Centiseconds, TruncatesTowardZeroAndSaturates) {
    // 12.349 seconds is 1234.9 centiseconds and must give 1234, so rounding to the nearest cannot
    // replace truncation.
    EXPECT_EQ(centiseconds(12.349), 1234);
    EXPECT_EQ(centiseconds(-0.5), -50);
    EXPECT_EQ(centiseconds(2.999), 299);
    // Converting NaN or an out-of-range value to an integer is undefined in C++, hence fixed
    // results: 0 for NaN, otherwise the nearer limit.
    EXPECT_EQ(centiseconds(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(centiseconds(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(centiseconds(-std::numeric_limits<double>::infinity()), std::numeric_limits<std::int64_t>::min());
}

TEST(WhisperSegmentJson, CarriesTheSpeakerOnlyWhenKnown) {
    // The end of 2.5 seconds is written as stop 250, and an empty speaker leaves the member out
    // instead of writing null.
    const WhisperSegment plain = whisper_segment({0.0, 2.5, " Hello", std::nullopt});
    EXPECT_EQ(to_json(plain).dump(), R"({"start":0,"stop":250,"text":" Hello"})");
    const WhisperSegment labelled = whisper_segment({1.0, 2.0, "Hi", 2});
    EXPECT_EQ(to_json(labelled).dump(), R"({"start":100,"stop":200,"text":"Hi","speaker":2})");
}

}  // namespace
}  // namespace orlavinth::sidecar_client
