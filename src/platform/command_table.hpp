// A table of commands by exact name. The application builds one from its command families; each plug-in
// has one of its own; tests build tables of their own.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.hpp"
#include "platform/command.hpp"

namespace orlavinth::platform::commands {

class CommandTable {
public:
    // Fails on a name that is already in the table.
    Result<void> add(CommandEntry entry);

    // Byte-for-byte match of the whole name; null when unknown.
    std::shared_ptr<const CommandEntry> find(std::string_view name) const;

    // In the order they were added.
    const std::vector<std::shared_ptr<const CommandEntry>>& entries() const { return m_entries; }

    // A table of `entries`; aborts on a name given twice, a programming error that no call could survive.
    static CommandTable of(std::vector<CommandEntry> entries);

private:
    std::unordered_map<std::string, std::shared_ptr<const CommandEntry>> m_by_name;
    std::vector<std::shared_ptr<const CommandEntry>> m_entries;
};

}  // namespace orlavinth::platform::commands
