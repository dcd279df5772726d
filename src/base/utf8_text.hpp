// Text for the front end out of bytes that may not be UTF-8 (file names): invalid sequences become U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orlavinth {

std::string lossy_utf8(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// The last at most `max_bytes` bytes of `text`, starting at a character: no leading continuation bytes.
std::string_view utf8_tail(std::string_view text, std::size_t max_bytes);

// `text` as valid UTF-8 of at most about `max_bytes` bytes: when longer, its start and its end joined by "…", each
// cut between characters. For echoing paths and other outside text in messages and log lines.
std::string shortened_text(std::string_view text, std::size_t max_bytes);

}  // namespace orlavinth
