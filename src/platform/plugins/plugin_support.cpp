/*
 * Picks a plug-in's command name out of the full command text and turns results and exceptions
 * into replies.
 */
#include "platform/plugins/plugin_support.hpp"

#include <memory>

namespace orlavinth::platform::plugins {

std::string_view command_of(std::string_view plugin, std::string_view command) {
    constexpr std::string_view prefix = "plugin:";
    if (!command.starts_with(prefix)) return {};
    command.remove_prefix(prefix.size());
    // The "|" test keeps plug-in "fs" from matching "plugin:fsx|read"; for "plugin:fs|read" the
    // result is "read".
    if (!command.starts_with(plugin) || command.size() <= plugin.size() || command[plugin.size()] != '|') return {};
    return command.substr(plugin.size() + 1);
}

void reply_unexpected(Invocation& inv, const std::exception& e) {
    inv.reply.error(Json(std::string("unexpected failure: ") + e.what()));
}

void reply_with(Reply& reply, Result<Json> result) {
    if (result)
        reply.ok(result.value());
    else
        reply.error(Json(result.error().message()));
}

}  // namespace orlavinth::platform::plugins
