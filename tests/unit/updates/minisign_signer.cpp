/*
 * Makes minisign keys and signatures with libsodium, so that tests can produce signed data
 * themselves. The constructor creates the keys and a random id; the id goes into both the public
 * key line and the signature, which lets a verifier match them. Text files are assembled from
 * base64 lines and then encoded once more as a whole.
 */
#include "minisign_signer.hpp"

#include <sodium.h>

#include <stdexcept>

namespace orlavinth::test {
namespace {

// The explicit size keeps zero bytes, which raw keys and signatures may contain.
std::string bytes_of(const unsigned char* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace

std::string base64(const std::string& bytes) {
    // The length includes a terminating NUL: 3 bytes need 4 characters plus 1, and the last is cut
    // off below.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

MinisignKey::MinisignKey() {
    // A repeated start returns 1, so only a negative result is a failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium did not start");
    crypto_sign_keypair(m_public.data(), m_secret.data());
    randombytes_buf(m_id.data(), m_id.size());
}

std::string MinisignKey::public_key_line() const {
    // 2 + 8 + 32 = 42 bytes, which gives 56 characters without padding.
    return base64("Ed" + bytes_of(m_id.data(), m_id.size()) + bytes_of(m_public.data(), m_public.size()));
}

std::string MinisignKey::public_key_setting() const {
    return base64("untrusted comment: minisign public key\n" + public_key_line() + "\n");
}

std::string MinisignKey::sign(const std::string& data, Mode mode, const std::string& trusted_comment) const {
    std::string message = data;
    if (mode == Mode::prehashed) {
        unsigned char hash[crypto_generichash_BYTES_MAX];
        crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr,
                           0);
        message = bytes_of(hash, sizeof hash);
    }
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         m_secret.data());
    const std::string sig = bytes_of(signature, sizeof signature);
    // The second signature covers the first one and the trusted comment, so neither can be
    // exchanged alone.
    const std::string global_message = sig + trusted_comment;
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_message.data()),
                         global_message.size(), m_secret.data());
    // The tag must agree with what was signed: "ED" for the 64-byte hash, "Ed" for the data
    // itself.
    const std::string algorithm = mode == Mode::prehashed ? "ED" : "Ed";
    const std::string file = "untrusted comment: signature from minisign secret key\n" +
                             base64(algorithm + bytes_of(m_id.data(), m_id.size()) + sig) +
                             "\ntrusted comment: " + trusted_comment + "\n" + base64(bytes_of(global, sizeof global)) +
                             "\n";
    return base64(file);
}

}  // namespace orlavinth::test
