// The one entry point of the front end's calls to the application's own commands.
#pragma once

#include "cmd/command_table.hpp"
#include "platform/app_handle.hpp"
#include "platform/ipc.hpp"

namespace orlavinth::cmd {

// Main thread (where the framework delivers calls). Returns false only for a name that is not a command; the
// invocation is then left untouched for the framework's "Command {} not found". For a known name it returns
// true whatever the outcome: a sync command has replied before the return; an async one has taken the
// invocation (moved from) into a task that replies later.
bool invoke_handler(const platform::AppHandle& app, platform::Invocation& inv);

// The same over a given table.
bool dispatch(const CommandTable& table, const platform::AppHandle& app, platform::Invocation& inv);

}  // namespace orlavinth::cmd
