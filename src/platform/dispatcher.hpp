// The one entry point of the front end's calls to a table of commands: the application's own, or a plug-in's.
#pragma once

#include "platform/app_handle.hpp"
#include "platform/command_table.hpp"
#include "platform/ipc.hpp"

namespace orlavinth::platform::commands {

// Main thread (where the framework delivers calls). Returns false only for a name that is not in `table`; the
// invocation is then left untouched for the framework's "Command {} not found". For a known name it returns
// true whatever the outcome: a sync command has replied before the return; an async one has taken the
// invocation (moved from) into a task that replies later.
// Calls reach it one at a time: one that arrives while a sync command waits with the event loop serving is
// queued until that command has returned (platform/call_queue.hpp).
bool dispatch(const CommandTable& table, const platform::AppHandle& app, platform::Invocation& inv);

}  // namespace orlavinth::platform::commands
