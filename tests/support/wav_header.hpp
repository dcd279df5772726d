// What a WAV file's header says against the file as it is on disk, for tests of files written while they grow.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

namespace orlavinth::test {

// Whether the file's RIFF size and its data chunk's size match the file, and the data chunk holds `data_bytes`.
::testing::AssertionResult header_sizes_are_right(const std::filesystem::path& wav, std::uint32_t data_bytes);

}  // namespace orlavinth::test
