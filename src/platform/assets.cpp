/*
 * Finds an embedded file by binary search over the asset table and unpacks its Brotli data with a
 * streaming decoder. The search depends on the table being sorted by path.
 */
#include "platform/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace orlavinth::assets {

const EmbeddedAsset* find_asset(std::string_view path) {
    const auto table = embedded_assets();
    const auto it = std::lower_bound(table.begin(), table.end(), path,
                                     [](const EmbeddedAsset& a, std::string_view p) { return a.path < p; });
    // lower_bound stops at the first path not less than the key, so an absent key lands on a
    // neighbour or the end; the comparison tells them apart.
    return it != table.end() && it->path == path ? &*it : nullptr;
}

Result<std::string> decompress(const EmbeddedAsset& asset) {
    std::string out;
    const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!state) return Error("out of memory decompressing " + std::string(asset.path));
    size_t avail_in = asset.brotli.size();
    const auto* next_in = reinterpret_cast<const uint8_t*>(asset.brotli.data());
    BrotliDecoderResult rc = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    // The unpacked size is not known beforehand, so output is collected in pieces of up to 64 KiB.
    char buf[64 * 1024];
    while (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        size_t avail_out = sizeof buf;
        auto* next_out = reinterpret_cast<uint8_t*>(buf);
        rc = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
        // avail_out is the unused rest of the buffer, so the difference is what this round
        // produced.
        out.append(buf, sizeof buf - avail_out);
    }
    // All input was offered at once, so a decoder asking for more means truncated data, which is
    // reported like any other decoding failure.
    if (rc != BROTLI_DECODER_RESULT_SUCCESS) return Error("corrupt embedded asset " + std::string(asset.path));
    return out;
}

}  // namespace orlavinth::assets
