/*
 * Looks up one argument of a command's payload by key and formats the error text that the typed
 * readers share.
 */
#include "platform/args.hpp"

#include <fmt/core.h>

namespace orlavinth::platform::commands {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reader_message) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reader_message);
}

Result<const Json*> find_argument(const platform::Payload& payload, std::string_view command, std::string_view key) {
    const Json* object = std::get_if<Json>(&payload);
    if (object == nullptr) {
        return Error(invalid_args(
            key, command,
            fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command, key)));
    }
    // Null inside a successful Result means "absent": read_required turns it into an error,
    // read_optional into an empty optional.
    if (!object->is_object()) return static_cast<const Json*>(nullptr);
    const auto it = object->find(std::string(key));
    if (it == object->end()) return static_cast<const Json*>(nullptr);
    // Points into the payload, so it is valid only while the payload lives unchanged.
    return &*it;
}

}  // namespace orlavinth::platform::commands
