// Reading a plug-in command's arguments by key, with messages that name the key and the command:
// "invalid args `value` for command `set_position`: missing field `x`".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/json_read.hpp"
#include "platform/ipc.hpp"

namespace orlavinth::platform::plugins {

class Args {
public:
    // `command` is the short name ("set_position") used in messages.
    Args(const Invocation& inv, std::string_view command);

    // Fails for arguments that are not a JSON object (raw bytes, a list).
    Result<void> valid() const;

    // The raw value under `key`, or nothing when it is absent or null.
    const Json* find(std::string_view key) const;

    template <typename T>
    Result<T> required(std::string_view key) const {
        const Json* v = find(key);
        if (v == nullptr)
            return fail(key, "command " + std::string(m_command) + " missing required key " + std::string(key));
        return read<T>(key, *v);
    }

    template <typename T>
    Result<std::optional<T>> optional(std::string_view key) const {
        const Json* v = find(key);
        if (v == nullptr) return std::optional<T>();
        T r = ORL_TRY(read<T>(key, *v));
        return std::optional<T>(std::move(r));
    }

    // A failure of the argument under `key` with the reader's message.
    Error fail(std::string_view key, const std::string& message) const;

private:
    template <typename T>
    Result<T> read(std::string_view key, const Json& v) const {
        Result<T> r = cmd::JsonRead<T>::read(v);
        if (!r) return fail(key, r.error().message());
        return r;
    }

    const Json* m_args;
    std::string_view m_command;
};

}  // namespace orlavinth::platform::plugins
