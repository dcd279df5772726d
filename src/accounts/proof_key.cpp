/*
 * Makes the two halves of a proof key: random bytes are encoded as text to form the verifier, and
 * the digest of that text is encoded the same way to form the challenge. Both go through
 * base64url, whose alphabet needs no escaping in an address.
 */
#include "accounts/proof_key.hpp"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>

namespace orlavinth::accounts {

std::string base64url(std::string_view bytes) {
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // Rounded up to the exact unpadded length: 32 bytes give 43 characters and 48 give 64.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    const auto at = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned n = (at(i) << 16U) | (at(i + 1) << 8U) | at(i + 2);
        out += alphabet[(n >> 18U) & 63U];
        out += alphabet[(n >> 12U) & 63U];
        out += alphabet[(n >> 6U) & 63U];
        out += alphabet[n & 63U];
    }
    // Left-over bytes are placed at the top of the 24-bit group as if zeros followed: one byte
    // yields two characters, two bytes yield three.
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const unsigned n = at(i) << 16U;
        out += alphabet[(n >> 18U) & 63U];
        out += alphabet[(n >> 12U) & 63U];
    } else if (rest == 2) {
        const unsigned n = (at(i) << 16U) | (at(i + 1) << 8U);
        out += alphabet[(n >> 18U) & 63U];
        out += alphabet[(n >> 12U) & 63U];
        out += alphabet[(n >> 6U) & 63U];
    }
    return out;
}

// The digest covers the verifier's characters, not the random bytes behind them, because the
// characters are what complete_sign_in sends.
std::string challenge_for(std::string_view verifier) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
    return base64url(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

Result<ProofKey> make_proof_key() {
    std::array<unsigned char, 48> random{};
    // Any result but 1 means the buffer may not be random, so no key is made from it.
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1)
        return Error("the secure random source failed");
    ProofKey key;
    key.verifier = base64url(std::string_view(reinterpret_cast<const char*>(random.data()), random.size()));
    key.challenge = challenge_for(key.verifier);
    return key;
}

}  // namespace orlavinth::accounts
