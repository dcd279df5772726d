// A minisign key pair made for one test, and signatures in minisign's file format made with it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace orlavinth::test {

class MinisignKey {
public:
    MinisignKey();  // a fresh key pair with a random key id

    // The two-line public-key file, base64-encoded as one line (the form of the setting).
    std::string public_key_setting() const;
    // The key line alone (the second line of the file).
    std::string public_key_line() const;

    enum class Mode { prehashed, plain };
    // The four-line signature file of `data`, base64-encoded as one line.
    std::string sign(const std::string& data, Mode mode = Mode::prehashed,
                     const std::string& trusted_comment = "timestamp:1700000000") const;

private:
    std::array<std::uint8_t, 8> m_id{};
    std::array<std::uint8_t, 32> m_public{};
    std::array<std::uint8_t, 64> m_secret{};
};

std::string base64(const std::string& bytes);

}  // namespace orlavinth::test
