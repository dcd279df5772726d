/*
 * Routes a front-end call to a handler of one plug-in. The key is matched to the plug-in and its
 * table and the arguments are checked; then a sync command runs at once on the calling thread,
 * while another kind is prepared there and run on the task pool. The invocation, with its reply,
 * moves into that task, so dispatch must not touch it afterwards. The remaining functions build a
 * Plugin around such a table and word the refusal of unsupported commands.
 */
#include "platform/plugin_commands.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/runtime.hpp"

namespace orlavinth::platform {
namespace {

// The command name after "plugin:<plugin>|", or empty when `key` belongs to another plug-in.
std::string_view command_in(std::string_view plugin, std::string_view key) {
    constexpr std::string_view prefix = "plugin:";
    if (!key.starts_with(prefix)) return {};
    key.remove_prefix(prefix.size());
    // The `|` must follow the name directly, so `fs` does not claim `plugin:fsx|read`; the size
    // test keeps the index in range.
    if (!key.starts_with(plugin) || key.size() <= plugin.size() || key[plugin.size()] != '|') return {};
    return key.substr(plugin.size() + 1);
}

commands::ReplyValue unexpected_failure(std::string_view what) {
    return {false, Json("unexpected failure: " + std::string(what))};
}

void send(Reply& reply, const commands::ReplyValue& value) {
    if (value.ok)
        reply.ok(value.value);
    else
        reply.error(value.value);
}

}  // namespace

// Returns the refusal text, or nullopt once the payload can be read. A payload that is no object
// is refused in `object` mode, but replaced by an empty object in a mode other than `object` and
// `as_sent`.
std::optional<std::string> plugin_arguments(PluginArgs mode, std::string_view command, Payload& payload) {
    if (mode == PluginArgs::as_sent) return std::nullopt;
    Json* object = std::get_if<Json>(&payload);
    if (object == nullptr || !object->is_object()) {
        if (mode == PluginArgs::object)
            return "invalid args for command `" + std::string(command) + "`: expected a JSON object";
        payload = Json::object();
        return std::nullopt;
    }
    for (auto it = object->begin(); it != object->end();) {
        // A null argument is dropped, so handlers see it as absent; nulls nested deeper stay.
        // `erase` returns the next position, hence no increment.
        if (it->is_null())
            it = object->erase(it);
        else
            ++it;
    }
    return std::nullopt;
}

// False means the key is not this plug-in's or names no command of it, and `inv` is left
// untouched. True means the reply was sent or is now the task's duty.
bool dispatch_plugin(const PluginCommands& commands, const AppHandle& app, Invocation& inv) {
    const std::string_view name = command_in(commands.name, inv.command);
    if (name.empty()) return false;
    std::shared_ptr<const CommandEntry> entry = commands.table.find(name);
    if (!entry) return false;
    if (auto refused = plugin_arguments(commands.args, entry->name, inv.payload)) {
        inv.reply.error(Json(*refused));
        return true;
    }
    if (entry->kind == Kind::sync) {
        const Call call{app, entry->name, inv.window, commands.name, &inv.reply};
        send(inv.reply, commands::catching([&] { return entry->invoke(call, inv.payload); }, unexpected_failure));
        return true;
    }
    // File and network work never runs on the main thread, which owns every window. The arguments are read
    // here, so a malformed call is answered at once; the handler runs on the task pool. Its arguments are
    // released before the reply, so a caller that got its answer finds nothing still held for it.
    commands::PreparedCall prepared;
    {
        const Call call{app, entry->name, inv.window, commands.name, &inv.reply};
        prepared = commands::catching([&] { return entry->prepare(call, inv.payload); },
                                      [](std::string_view what) {
                                          return commands::PreparedCall{unexpected_failure(what), nullptr};
                                      });
    }
    if (prepared.refused) {
        send(inv.reply, *prepared.refused);
        return true;
    }
    runtime::spawn_task([entry = std::move(entry), app, plugin = commands.name, run = std::move(prepared.run),
                         task = std::move(inv)]() mutable {
        // Built anew because the earlier Call pointed at `inv.reply`, which has been moved from;
        // this one refers to what the task owns.
        const Call call{app, entry->name, task.window, plugin, &task.reply};
        const commands::ReplyValue value = commands::catching([&] { return run(call); }, unexpected_failure);
        run = nullptr;
        send(task.reply, value);
    });
    return true;
}

Plugin plugin(std::string name, std::vector<CommandEntry> entries, PluginArgs args, PluginPermissions permissions) {
    // Copies `name`, which is moved only in the return below; dispatch_plugin matches keys against
    // this copy.
    auto own = std::make_shared<const PluginCommands>(
        PluginCommands{name, commands::CommandTable::of(std::move(entries)), args, std::move(permissions)});
    return Plugin{std::move(name), nullptr, std::move(own)};
}

std::string not_supported(std::string_view key) {
    return std::string(key) + " is not supported on this platform";
}

Result<void> unsupported(const Call& call) {
    return Error(not_supported("plugin:" + std::string(call.plugin) + "|" + std::string(call.command)));
}

}  // namespace orlavinth::platform
