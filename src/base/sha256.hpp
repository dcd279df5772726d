// SHA-256 digests, as lower-case hex. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace orlavinth {

std::string sha256_hex(std::string_view bytes);

}  // namespace orlavinth
