/*
 * Looks up a command's arguments in the invocation's payload without copying them, so an Args
 * object must not outlive the Invocation or the command text it was built from.
 */
#include "platform/plugins/plugin_args.hpp"

namespace orlavinth::platform::plugins {

// get_if gives null for a payload of another kind, which valid and find both check for.
Args::Args(const Invocation& inv, std::string_view command)
    : m_args(std::get_if<Json>(&inv.payload)), m_command(command) {}

Result<void> Args::valid() const {
    if (m_args == nullptr || !m_args->is_object())
        return Error("invalid args for command `" + std::string(m_command) + "`: expected a JSON object");
    return {};
}

const Json* Args::find(std::string_view key) const {
    if (m_args == nullptr || !m_args->is_object()) return nullptr;
    const auto it = m_args->find(key);
    if (it == m_args->end() || it->is_null()) return nullptr;
    return &*it;
}

Error Args::fail(std::string_view key, const std::string& message) const {
    return Error("invalid args `" + std::string(key) + "` for command `" + std::string(m_command) + "`: " + message);
}

}  // namespace orlavinth::platform::plugins
