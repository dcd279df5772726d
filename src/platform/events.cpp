/*
 * Decides which event names the senders accept.
 */
#include "platform/events.hpp"

namespace orlavinth::platform {

bool is_valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        // Spelled-out ASCII ranges do not depend on the locale and refuse the bytes of accented
        // letters: `a/b-1` passes, `a.b` fails.
        const bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letter_or_digit && c != '-' && c != '/' && c != ':' && c != '_') return false;
    }
    return true;
}

}  // namespace orlavinth::platform
