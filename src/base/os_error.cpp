#include "base/os_error.hpp"

#include <fmt/core.h>

#include <cstring>

namespace orlavinth {

std::string os_error_text(int code) {
    char buffer[256];
    // The GNU strerror_r returns its text, which need not be in the buffer.
    const char* text = ::strerror_r(code, buffer, sizeof buffer);
    return fmt::format("{} (os error {})", text, code);
}

std::string os_error_text(const std::error_code& code) {
    if (code.category() == std::system_category() || code.category() == std::generic_category())
        return os_error_text(code.value());
    return code.message();
}

std::string os_error_message(int code) {
    return std::generic_category().message(code);
}

}  // namespace orlavinth
