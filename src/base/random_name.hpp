// Random parts of temporary file names. Any thread: each thread draws from its own generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orlavinth {

// `length` characters drawn uniformly from A-Z, a-z and 0-9.
std::string random_alphanumeric(std::size_t length);

// A uniformly drawn unsigned 64-bit number.
std::uint64_t random_u64();

}  // namespace orlavinth
