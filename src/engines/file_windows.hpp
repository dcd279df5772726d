// How a long file reaches an offline recogniser: in windows of at most 30 s, each ending at the quietest moment of
// its last 10 s, so that the memory a decode needs stays the same whatever the file's length and a window seldom
// ends inside a word. The windows do not overlap, so no word is heard twice. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace orlavinth::engines {

inline constexpr std::size_t k_window_rate = 16000;
inline constexpr std::size_t k_longest_window = 30 * k_window_rate;
inline constexpr std::size_t k_shortest_window = 20 * k_window_rate;

// Where a window that starts at samples[0] ends, more audio following: the middle of the quietest 200 ms whose
// middle lies at k_shortest_window or later (the last such when several are as quiet, so windows stay long); all
// of `samples` when it holds no more than k_shortest_window and 100 ms.
std::size_t window_end(std::span<const float> samples);

// The text of the windows so far with the next one's after it: a space between them, none where both sides are
// written without spaces (Chinese, Japanese, Thai and the like); an empty side adds nothing.
std::string join_window_texts(std::string text, std::string_view next);

}  // namespace orlavinth::engines
