/*
 * Reads a whole WAV file and walks its chunks to compare the recorded sizes with the real ones,
 * naming the first mismatch.
 */
#include "support/wav_header.hpp"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orlavinth::test {

::testing::AssertionResult header_sizes_are_right(const std::filesystem::path& wav, std::uint32_t data_bytes) {
    std::ifstream in(wav, std::ios::binary);
    const std::vector<char> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto u32_at = [&file](std::size_t at) {
        std::uint32_t v = 0;
        // Copying avoids an unaligned read; the bytes are taken in the host's order.
        std::memcpy(&v, file.data() + at, 4);
        return v;
    };
    if (file.size() < 12 || std::string(file.data(), 4) != "RIFF") return ::testing::AssertionFailure() << "no RIFF";
    // The RIFF size leaves out its own 8-byte prefix: a 144-byte file must say 136.
    if (u32_at(4) != file.size() - 8) return ::testing::AssertionFailure() << "RIFF size " << u32_at(4);
    // Odd-sized chunks carry a pad byte: a size of 5 advances by 8 + 5 + 1 = 14.
    for (std::size_t at = 12; at + 8 <= file.size(); at += 8 + u32_at(at + 4) + u32_at(at + 4) % 2) {
        if (std::string(file.data() + at, 4) != "data") continue;
        if (u32_at(at + 4) != data_bytes) return ::testing::AssertionFailure() << "data size " << u32_at(at + 4);
        if (at + 8 + data_bytes != file.size()) return ::testing::AssertionFailure() << "data does not end the file";
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no data chunk";
}

}  // namespace orlavinth::test
