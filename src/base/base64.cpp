/*
 * Converts a JSON value, either base64 text or an array of integers, into raw bytes, and encodes
 * raw bytes as base64 text through GLib.
 */
#include "base/base64.hpp"

#include <glib.h>

#include <cstdint>
#include <memory>

#include "base/json_read.hpp"

namespace orlavinth {

Result<std::string> bytes_from_json(const Json& value) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        // g_base64_decode skips characters outside the alphabet rather than failing, so they are
        // refused here first.
        for (const char c : text) {
            const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                            c == '/' || c == '=';
            if (!ok) return Error("invalid base64 data");
        }
        // Padding counts towards the length: "QUI=" passes, while "QUI" is refused.
        if (text.size() % 4 != 0) return Error("invalid base64 data");
        gsize length = 0;
        const std::unique_ptr<guchar, decltype(&g_free)> decoded(g_base64_decode(text.c_str(), &length), &g_free);
        // The explicit length keeps zero bytes inside the decoded data.
        return std::string(reinterpret_cast<const char*>(decoded.get()), length);
    }
    if (!value.is_array()) return Error(invalid_type(value, "base64 text or a sequence of bytes"));
    std::string out;
    out.reserve(value.size());
    for (const Json& element : value) {
        if (!element.is_number_integer()) return Error(invalid_type(element, "u8"));
        const auto v = element.get<std::int64_t>();
        // Checked before narrowing, since the cast would turn 256 into 0.
        if (v < 0 || v > 255) return Error(invalid_value_signed(v, "u8"));
        out.push_back(static_cast<char>(static_cast<unsigned char>(v)));
    }
    return out;
}

std::string to_base64(std::string_view bytes) {
    const std::unique_ptr<gchar, decltype(&g_free)> encoded(
        g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()), &g_free);
    return encoded.get();
}

}  // namespace orlavinth
