/*
 * Keeps each command in two places that share one immutable entry: a map for lookup by name and a
 * vector for the order of adding.
 */
#include "platform/command_table.hpp"

#include <cstdio>
#include <cstdlib>

#include <fmt/core.h>

namespace orlavinth::platform::commands {

Result<void> CommandTable::add(CommandEntry entry) {
    auto shared = std::make_shared<const CommandEntry>(std::move(entry));
    // The map goes first: a taken name leaves it unchanged and returns before the vector is
    // touched, so both hold the same entries.
    if (!m_by_name.try_emplace(shared->name, shared).second) {
        return Error(fmt::format("command `{}` is registered twice", shared->name));
    }
    m_entries.push_back(std::move(shared));
    return {};
}

std::shared_ptr<const CommandEntry> CommandTable::find(std::string_view name) const {
    const auto it = m_by_name.find(std::string(name));
    return it == m_by_name.end() ? nullptr : it->second;
}

CommandTable CommandTable::of(std::vector<CommandEntry> entries) {
    CommandTable table;
    for (CommandEntry& entry : entries) {
        Result<void> added = table.add(std::move(entry));
        if (!added) {
            std::fprintf(stderr, "orlavinth::cmd: %s\n", added.error().message().c_str());
            std::abort();
        }
    }
    return table;
}

}  // namespace orlavinth::platform::commands
