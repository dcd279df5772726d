#include "base/utf8_text.hpp"

#include <memory>

#include <glib.h>

namespace orlavinth {

std::string lossy_utf8(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    const std::unique_ptr<gchar, decltype(&g_free)> valid(
        g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())), &g_free);
    return valid ? std::string(valid.get()) : std::string();
}

bool is_valid_utf8(std::string_view bytes) {
    return g_utf8_validate_len(bytes.data(), bytes.size(), nullptr) != 0;
}

}  // namespace orlavinth
