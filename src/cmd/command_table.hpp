// The table of commands by exact name. The application's table holds the 82 commands of the families in
// src/cmd/; tests may build tables of their own.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/command.hpp"
#include "base/error.hpp"

namespace orlavinth::cmd {

class CommandTable {
public:
    // Fails on a name that is already in the table.
    Result<void> add(CommandEntry entry);

    // Byte-for-byte match of the whole name; null when unknown.
    std::shared_ptr<const CommandEntry> find(std::string_view name) const;

    // In the order they were added.
    const std::vector<std::shared_ptr<const CommandEntry>>& entries() const { return m_entries; }

    // Every command of the application, built on first use. Any thread.
    static const CommandTable& application();

private:
    std::unordered_map<std::string, std::shared_ptr<const CommandEntry>> m_by_name;
    std::vector<std::shared_ptr<const CommandEntry>> m_entries;
};

}  // namespace orlavinth::cmd
