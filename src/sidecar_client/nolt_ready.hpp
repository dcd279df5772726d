// The sidecar's ready line and the diagnostic text of a failed start. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace orlavinth::sidecar_client {

// The port of a ready line, already trimmed: one JSON object with a string `status` and an integer `port` in
// 0..65535, other members ignored; a missing or repeated member, or anything after the object, is refused with
// the JSON reader's message.
Result<std::uint16_t> parse_ready_signal(std::string_view line);

// What a failed start shows of the sidecar's first standard-error line (as read, line end included): nothing
// when it is not valid UTF-8, else its first 4096 bytes, cut before a character that would be split.
std::string stderr_diagnostic(std::string_view first_line);

}  // namespace orlavinth::sidecar_client
