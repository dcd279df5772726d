// Signatures of release archives in the minisign format (Ed25519), checked with libsodium. A public key is the
// key line of a minisign public-key file, or the whole two-line file base64-encoded as one setting; a signature
// is the four-line signature file, as it is or base64-encoded. Both the signature of the file (plain or over its
// BLAKE2b-512 hash) and the one over its trusted comment must verify. Any thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace orlavinth::updates {

struct PublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

Result<PublicKey> parse_public_key(std::string_view text);

struct Signature {
    bool prehashed = false;  // signed over the file's BLAKE2b-512 hash ("ED"), not the file itself ("Ed")
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

Result<Signature> parse_signature(std::string_view text);

// Checks `file` against the signature with the key; fails with a message naming what did not match.
Result<void> verify_file(const std::filesystem::path& file, const Signature& signature, const PublicKey& key);

}  // namespace orlavinth::updates
