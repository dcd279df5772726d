/*
 * Reads minisign keys and signatures into fixed-size fields and checks a file against them. Both
 * parsers accept plain or base64-wrapped text, split it into lines and check each decoded length
 * before copying bytes out. verify_file then needs two Ed25519 checks to pass: one over the file
 * or its hash, one over the first signature joined with the trusted comment.
 */
#include "updates/minisign.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "base/os_error.hpp"
#include "base/unique_fd.hpp"
#include "base/whole_file.hpp"

namespace orlavinth::updates {
namespace {

constexpr std::string_view k_untrusted = "untrusted comment:";
// The trailing space is part of the prefix, so what follows it is exactly the comment text that
// the global signature covers.
constexpr std::string_view k_trusted = "trusted comment: ";

// Strict decoding: no characters are ignored, so a space or line break inside the text fails. The
// output is sized by the input, which is enough because four characters give at most three bytes.
std::optional<std::string> from_base64(std::string_view text) {
    std::string out(text.size(), '\0');
    size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium reports leftover characters only through it, so a zero
    // return alone does not mean that the whole text was decoded.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// The views point into `text`, which must outlive them. A final newline adds no empty line:
// "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (line.ends_with('\r')) line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

// The text itself when it is a minisign file, else the file it base64-encodes.
std::optional<std::string> minisign_text(std::string_view text) {
    text = trim(text);
    if (text.starts_with(k_untrusted)) return std::string(text);
    // The decoded text is not checked here; both parsers test its first line for the prefix
    // themselves.
    return from_base64(text);
}

// Reads N bytes whatever the length of `bytes`, so callers check the size first.
template <size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::string_view bytes) {
    std::memcpy(out.data(), bytes.data(), N);
}

// Runs sodium_init once, even with several threads calling, and keeps the result: a failure lasts
// for the life of the process. A return of 1 means it was already initialised and counts as
// success.
bool ensure_sodium() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Hashes in blocks of 64 KiB, so memory use does not grow with the archive. The digest has
// libsodium's largest size, 64 bytes.
Result<std::array<unsigned char, crypto_generichash_BYTES_MAX>> blake2b_512(const std::filesystem::path& file) {
    const int raw = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (raw < 0) return Error(os_error_text(errno));
    const process::UniqueFd fd(raw);
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<unsigned char> block(1 << 16);
    for (;;) {
        const ssize_t n = ::read(fd.get(), block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Error(os_error_text(errno));
        if (n == 0) break;
        crypto_generichash_update(&state, block.data(), static_cast<size_t>(n));
    }
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash_final(&state, hash.data(), hash.size());
    return hash;
}

}  // namespace

Result<PublicKey> parse_public_key(std::string_view text) {
    const Error invalid("The update public key is not a minisign public key");
    text = trim(text);
    std::optional<std::string> bytes = from_base64(text);
    // 42 bytes are 2 of algorithm, 8 of key id and 32 of key. A base64-wrapped key file decodes as
    // well, but to more bytes than that, so the size tells the two forms apart.
    if (!bytes || bytes->size() != 42) {
        // The whole public-key file: its second line is the key.
        const std::optional<std::string> file = minisign_text(text);
        if (!file) return invalid;
        const std::vector<std::string_view> file_lines = lines(*file);
        if (file_lines.size() < 2 || !file_lines[0].starts_with(k_untrusted)) return invalid;
        bytes = from_base64(trim(file_lines[1]));
    }
    // Tested again because the bytes may now come from the file's second line.
    if (!bytes || bytes->size() != 42 || bytes->substr(0, 2) != "Ed") return invalid;
    PublicKey key;
    copy_into(key.key_id, std::string_view(*bytes).substr(2, 8));
    copy_into(key.key, std::string_view(*bytes).substr(10, 32));
    return key;
}

Result<Signature> parse_signature(std::string_view text) {
    const Error invalid("The update's signature is not a minisign signature");
    const std::optional<std::string> file = minisign_text(text);
    if (!file) return invalid;
    // These are views into *file, so the decoded text has to live until the fields are copied.
    const std::vector<std::string_view> l = lines(*file);
    if (l.size() < 4 || !l[0].starts_with(k_untrusted) || !l[2].starts_with(k_trusted)) return invalid;
    const std::optional<std::string> sig = from_base64(trim(l[1]));
    const std::optional<std::string> global = from_base64(trim(l[3]));
    // The signature line holds 2 + 8 + 64 = 74 bytes: algorithm, key id, signature. The global
    // signature is a bare 64 bytes.
    if (!sig || sig->size() != 74 || !global || global->size() != 64) return invalid;
    Signature s;
    const std::string_view algorithm = std::string_view(*sig).substr(0, 2);
    // The two algorithm marks differ only in the case of the second letter, so the comparison must
    // stay case-sensitive.
    if (algorithm == "ED") {
        s.prehashed = true;
    } else if (algorithm != "Ed") {
        return invalid;
    }
    copy_into(s.key_id, std::string_view(*sig).substr(2, 8));
    copy_into(s.signature, std::string_view(*sig).substr(10, 64));
    // Not trimmed: every byte of the comment counts in the global signature, and dropping a
    // trailing space would make it fail.
    s.trusted_comment = std::string(l[2].substr(k_trusted.size()));
    copy_into(s.global_signature, *global);
    return s;
}

Result<void> verify_file(const std::filesystem::path& file, const Signature& signature, const PublicKey& key) {
    if (!ensure_sodium()) return Error("The signature library could not start");
    // Compared before any hashing, which gives a wrong key its own message instead of a content
    // mismatch.
    if (signature.key_id != key.key_id) return Error("The update is signed with a different key");
    bool file_ok = false;
    if (signature.prehashed) {
        const auto hash = ORL_TRY(blake2b_512(file).context("Failed to read the downloaded update"));
        file_ok =
            crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(), key.key.data()) == 0;
    } else {
        // The plain form is signed over the content itself, so the whole file has to be in memory
        // for the one call.
        const std::string content =
            ORL_TRY(file_ops::read_whole_file(file).context("Failed to read the downloaded update"));
        file_ok = crypto_sign_verify_detached(signature.signature.data(),
                                              reinterpret_cast<const unsigned char*>(content.data()), content.size(),
                                              key.key.data()) == 0;
    }
    if (!file_ok) return Error("The update's signature does not match its content");
    // The global signature covers the 64 raw signature bytes followed by the comment, in that
    // order, which ties the comment to this one signature.
    std::string signed_comment(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
    signed_comment += signature.trusted_comment;
    if (crypto_sign_verify_detached(signature.global_signature.data(),
                                    reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                    signed_comment.size(), key.key.data()) != 0) {
        return Error("The update's signature has a forged comment");
    }
    return {};
}

}  // namespace orlavinth::updates
