// The yt-dlp project as the code host publishes it: the "latest" address redirecting to the tagged asset, the
// asset, its checksum list, and the release feed. The asset is the fake yt-dlp program of these tests.
#pragma once

#include <openssl/sha.h>

#include <array>
#include <string>

#include "archive_builder.hpp"
#include "fake_web.hpp"

namespace orlavinth::test {

inline constexpr const char* k_ytdlp_asset = "yt-dlp_linux";

inline std::string fake_ytdlp_bytes() {
    return read_bytes(FAKE_YTDLP_PATH);
}

// Independent of the code under test: OpenSSL's one-shot SHA-256.
inline std::string sha256_of(const std::string& bytes) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());  // NOLINT
    std::string hex;
    for (const unsigned char b : digest) {
        static constexpr char digits[] = "0123456789abcdef";
        hex += digits[b >> 4];
        hex += digits[b & 0x0F];
    }
    return hex;
}

enum class ChecksumList { matching, mismatching, absent };

inline std::string tagged_asset_path(const std::string& tag) {
    return "/yt-dlp/yt-dlp/releases/download/" + tag + "/" + k_ytdlp_asset;
}
inline std::string checksum_path(const std::string& tag) {
    return "/yt-dlp/yt-dlp/releases/download/" + tag + "/SHA2-256SUMS";
}
inline const char* latest_asset_path() {
    return "/yt-dlp/yt-dlp/releases/latest/download/yt-dlp_linux";
}

inline void publish_ytdlp(FakeWeb& web, const std::string& tag, const std::string& binary,
                          ChecksumList list = ChecksumList::matching) {
    web.serve(latest_asset_path(), Served::redirect(tagged_asset_path(tag)));
    web.serve(tagged_asset_path(tag), Served::content(binary));
    const std::string digest = list == ChecksumList::mismatching ? sha256_of(binary + "tampered") : sha256_of(binary);
    if (list == ChecksumList::absent) {
        web.forget(checksum_path(tag));
    } else {
        web.serve(checksum_path(tag),
                  Served::content(std::string(64, '0') + "  yt-dlp.exe\n" + digest + "  " + k_ytdlp_asset + "\n" +
                                  std::string(64, '1') + "  yt-dlp_macos\n"));
    }
    web.serve("/repos/yt-dlp/yt-dlp/releases/latest", Served::content("{\"tag_name\":\"" + tag + "\"}"));
}

}  // namespace orlavinth::test
