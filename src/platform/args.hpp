// Reading a command's arguments out of its payload by camelCase key, with the exact argument-error texts:
// "invalid args `{key}` for command `{command}`: {reader message}".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.hpp"
#include "base/json_read.hpp"
#include "platform/ipc.hpp"

namespace orlavinth::platform::commands {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reader_message);

// The value under `key`, null when the payload is JSON without that key (or not an object at all);
// an error when the payload is raw bytes, from which no key can be read.
Result<const Json*> find_argument(const platform::Payload& payload, std::string_view command, std::string_view key);

// A missing key, null or a value of the wrong type is an argument error.
template <typename T>
Result<T> read_required(const platform::Payload& payload, std::string_view command, std::string_view key) {
    const Json* found = ORL_TRY(find_argument(payload, command, key));
    if (found == nullptr) {
        return Error(invalid_args(key, command,
                                  "command " + std::string(command) + " missing required key " + std::string(key)));
    }
    Result<T> value = JsonRead<T>::read(*found);
    if (!value) return Error(invalid_args(key, command, value.error().message()));
    return value;
}

// A missing key or null means absent; any other value must have the right type.
template <typename T>
Result<std::optional<T>> read_optional(const platform::Payload& payload, std::string_view command,
                                       std::string_view key) {
    const Json* found = ORL_TRY(find_argument(payload, command, key));
    if (found == nullptr || found->is_null()) return std::optional<T>();
    Result<T> value = JsonRead<T>::read(*found);
    if (!value) return Error(invalid_args(key, command, value.error().message()));
    return std::optional<T>(std::move(value).value());
}

}  // namespace orlavinth::platform::commands
