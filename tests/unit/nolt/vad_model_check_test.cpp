// The check a `vad_model` file passes before whisper.cpp loads it: whisper.cpp trusts every number in the file, so
// anything but a well-formed Silero model must be refused here.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

#include "fixtures/whisper/tiny_vad.hpp"
#include "support/temp_dir.hpp"
#include "vad_model_check.hpp"

namespace orlavinth::test {
namespace {

// Offsets in the generated file: the hyper-parameters follow magic, type ("silero-16k") and version.
constexpr std::size_t layers_at = 38;
// A tensor record starts with four-byte fields, so the cases below reach the name length at 110,
// the type at 114 and the first extent at 118.
constexpr std::size_t first_tensor_at = 106;  // its dimension count, name length, type, then extents

// Overwrites four bytes in place, lowest byte first; at + 4 must not pass the end of the string.
// The cast to unsigned gives negative values a defined bit pattern: 5 becomes 05 00 00 00 and -3
// becomes FD FF FF FF.
void set_i32(std::string& bytes, std::size_t at, std::int32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFFU);
    }
}

struct VadCase {
    // Serves as trace label, as file name and as the text a refusal must mention, so it has to be
    // a valid file name.
    const char* name;
    std::function<std::string()> bytes;
    bool accepted;
};

TEST(VadModelCheck, AcceptsOnlyAWellFormedSileroModel) {
    const std::string valid = tiny_vad_bytes();
    // Alters one field of an otherwise valid file, so a refusal can be put down to that field.
    // Both lambdas capture by copy, so the returned function still works when this call's
    // arguments are gone.
    const auto changed = [valid](std::size_t at, std::int32_t value) {
        return [=] {
            std::string b = valid;
            set_i32(b, at, value);
            return b;
        };
    };
    const std::vector<VadCase> cases{
        {"generated_model", [&] { return valid; }, true},
        {"zeros_after_magic", [] { return std::string("lmgg", 4) + std::string(64, '\0'); }, false},
        {"whisper_header", [] { return std::string("lmgg\x18\xca\0\0\0\x05\0\0", 12) + std::string(200, '\x01'); },
         false},
        {"empty", [] { return std::string(); }, false},
        {"truncated", [&] { return valid.substr(0, valid.size() - 1); }, false},
        {"trailing_byte", [&] { return valid + '\0'; }, false},
        {"five_encoder_layers", changed(layers_at, 5), false},
        {"tensor_of_five_dimensions", changed(first_tensor_at, 5), false},
        {"negative_name_length", changed(first_tensor_at + 4, -1), false},
        {"unknown_tensor_type", changed(first_tensor_at + 8, 7), false},
        {"negative_extent", changed(first_tensor_at + 12, -3), false},
    };
    TempDir dir;
    for (const VadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / c.name;
        const std::string bytes = c.bytes();
        // The stream is a temporary that closes at the semicolon, so the file is complete before
        // the check opens it.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        const auto checked = nolt::check_vad_model(path.string());
        EXPECT_EQ(checked.ok(), c.accepted) << (checked.ok() ? std::string() : checked.error().message);
        if (!checked.ok()) {
            EXPECT_EQ(checked.error().code, nolt::ErrorCode::invalid_request);
            EXPECT_NE(checked.error().message.find(c.name), std::string::npos) << "names the file";
        }
    }
    // A path with no file behind it is refused too, with a message of its own.
    const auto missing = nolt::check_vad_model((dir / "absent.bin").string());
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().message.find("not found"), std::string::npos);
}

}  // namespace
}  // namespace orlavinth::test
