// The clean-up every recogniser text passes before anyone sees it (files and live, offline and streaming;
// Qwen3-ASR only trims). Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace orlavinth::engines {

// Drops "<tag>" runs of 1 to 16 tag characters (ASCII letters, digits, "/", "_", "|"), then joins the pieces
// between white space with single spaces: no leading, trailing or repeated white space remains.
std::string strip_model_tags(std::string_view text);

// Lower-cases a text that has at least one ASCII capital and at least five times as many ASCII capitals as
// ASCII small letters, capitalising its start and what follows ".", "!", "?" or a line feed; the words "i" and
// "i'..." get their capital back. Any other text comes back unchanged; spacing is never changed.
std::string fix_all_caps_text(std::string_view text);

// The text without white space (in the Unicode sense) at either end.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace orlavinth::engines
