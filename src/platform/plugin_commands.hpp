// A plug-in's commands, declared with the same typed builder as the application's:
//
//     Plugin os_plugin() {
//         return plugin("os", {command("arch", Kind::sync).run(arch), ...});
//     }
//
// The calls arrive as "plugin:<plug-in>|<command>"; the handler's Call names the command without the prefix
// (argument errors name it so) and the plug-in in `plugin`. A Kind::async command reads its arguments where the call
// arrives, so a malformed call is answered at once; only its handler runs on the task pool.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app_builder.hpp"
#include "platform/command_table.hpp"
#include "platform/permissions.hpp"

namespace orlavinth::platform {

using commands::Call;
using commands::command;
using commands::CommandEntry;
using commands::Deferred;
using commands::Kind;
using commands::optional;
using commands::required;

// How a plug-in reads its arguments.
enum class PluginArgs {
    as_sent,       // as the application's commands do: null is a value, raw bytes an argument error
    nulls_absent,  // null, and every key of arguments that are not a JSON object, read as absent
    object,        // as nulls_absent, but arguments that are not a JSON object are refused first
};

// A named permission of a plug-in besides its default set, granted as "<plug-in>:<name>".
struct PermissionSet {
    std::string name;                   // "allow-app-write"
    std::vector<std::string> commands;  // what it allows
    std::vector<ScopeEntry> scope;      // what it adds to the plug-in's scope
};

// What a plug-in declares beyond its commands' own marks (CommandEntry::allowed_by_default).
struct PluginPermissions {
    // Entries of the default set that name no command: scope markers, listed as the set's own.
    std::vector<std::string> default_markers = {};
    // What the default set adds to the plug-in's scope.
    std::vector<ScopeEntry> default_scope = {};
    std::vector<PermissionSet> sets = {};
};

struct PluginCommands {
    std::string name;
    commands::CommandTable table;
    PluginArgs args = PluginArgs::as_sent;
    PluginPermissions permissions;
};

// A plug-in answering its calls from `entries`.
Plugin plugin(std::string name, std::vector<CommandEntry> entries, PluginArgs args = PluginArgs::as_sent,
              PluginPermissions permissions = {});

// Puts a call's arguments into the form the plug-in reads them in, as dispatch_plugin does before reading them;
// the refusal text when it refuses them.
std::optional<std::string> plugin_arguments(PluginArgs mode, std::string_view command, Payload& payload);

// Runs the command of `inv` when it is one of `commands`; false otherwise (the invocation is left untouched).
bool dispatch_plugin(const PluginCommands& commands, const AppHandle& app, Invocation& inv);

// The text of a command that has no equivalent on this platform: "plugin:webview|print is not supported on this
// platform".
std::string not_supported(std::string_view key);

// The handler of such a command.
Result<void> unsupported(const Call& call);

}  // namespace orlavinth::platform
