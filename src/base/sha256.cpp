/*
 * Hashes the bytes in one call and spells each digest byte as two digits, high half first: 0x3f
 * becomes "3f", and 32 bytes give 64 characters.
 */
#include "base/sha256.hpp"

#include <openssl/evp.h>

#include <array>

namespace orlavinth {

std::string sha256_hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0x0F];
    }
    return out;
}

}  // namespace orlavinth
