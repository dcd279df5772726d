// Where a long file's windows end, and how their texts join.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engines/file_windows.hpp"

namespace orlavinth::engines {
namespace {

// Synthetic audio, whose only long quiet stretches are the listed gaps, goes to window_end, and
// the sample index it returns is turned into seconds and held between two bounds. The joining test
// needs no audio: it feeds pairs of strings to join_window_texts and compares the result exactly.
// Both run as tables of EXPECT checks, so a failing row is reported by name or text and the later
// rows still run.
constexpr double k_rate = 16000.0;

// `seconds` of a steady tone with silent gaps {start, length} in seconds.
std::vector<float> tone_with_gaps(double seconds, const std::vector<std::pair<double, double>>& gaps) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * k_rate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] =
            0.3F * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / k_rate));
    }
    for (const auto& [start, length] : gaps) {
        const auto first = static_cast<std::size_t>(start * k_rate);
        const auto last = static_cast<std::size_t>((start + length) * k_rate);
        // The second condition keeps a gap that reaches past the end of the tone inside the
        // vector.
        for (std::size_t i = first; i < last && i < samples.size(); ++i) samples[i] = 0.0F;
    }
    return samples;
}

TEST(FileWindows, EndAtTheQuietestMomentOfTheirLastTenSeconds) {
    const struct {
        const char* name;
        std::vector<float> samples;
        double earliest;  // seconds
        double latest;
    } cases[] = {
        {"the one pause", tone_with_gaps(30, {{24.0, 0.3}}), 24.1, 24.2},
        {"the pause a whole span fits in, not a shorter one", tone_with_gaps(30, {{22.0, 0.15}, {27.0, 0.4}}), 27.1,
         27.3},
        {"never a pause before the last ten seconds", tone_with_gaps(30, {{15.0, 2.0}, {25.0, 0.3}}), 25.1, 25.2},
        {"the last of equal pauses", tone_with_gaps(30, {{21.0, 0.3}, {26.0, 0.3}}), 26.1, 26.2},
        {"all silence: the longest window", tone_with_gaps(30, {{0.0, 30.0}}), 29.85, 29.9},
        {"no longer than the shortest window: all of it", tone_with_gaps(20.05, {}), 20.05, 20.05},
    };
    for (const auto& c : cases) {
        // The bounds lie around the middle of a pause: one from 24.0 s lasting 0.3 s has its
        // middle at 24.15 s, inside 24.1 to 24.2. The last row has equal bounds, so 20.05 s must
        // come back as exactly 320800 samples.
        const double end = static_cast<double>(window_end(c.samples)) / k_rate;
        EXPECT_GE(end, c.earliest) << c.name;
        EXPECT_LE(end, c.latest) << c.name;
    }
}

TEST(FileWindows, TextsJoinWithASpaceUnlessBothSidesAreWrittenWithoutOne) {
    const struct {
        std::string text;
        std::string next;
        std::string joined;
    } cases[] = {
        {"Hello there.", "How are you?", "Hello there. How are you?"},
        {"", "first", "first"},
        {"last", "", "last"},
        {"\u4eca\u5929", "\u5f88\u597d", "\u4eca\u5929\u5f88\u597d"},              // Chinese
        {"\u4eca\u5929\u3002", "\u660e\u5929", "\u4eca\u5929\u3002\u660e\u5929"},  // after a full-width stop
        {"\u3053\u3093\u306b\u3061\u306f", "\u30c6\u30b9\u30c8", "\u3053\u3093\u306b\u3061\u306f\u30c6\u30b9\u30c8"},
        {"\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35", "\u0e04\u0e23\u0e31\u0e1a",
         "\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35\u0e04\u0e23\u0e31\u0e1a"},
        {"\uc548\ub155", "\ud558\uc138\uc694", "\uc548\ub155 \ud558\uc138\uc694"},  // Korean has spaces
        {"OK.", "\u4eca\u5929", "OK. \u4eca\u5929"},
    };
    // An empty side adds no space. One spaced side is enough to keep it, as "OK." before Chinese
    // shows.
    for (const auto& c : cases) EXPECT_EQ(join_window_texts(c.text, c.next), c.joined) << c.text << " + " << c.next;
}

}  // namespace
}  // namespace orlavinth::engines
