// What the plug-in modules not yet on the typed builder share: routing "plugin:<name>|<command>" to their
// handlers, replying with a Result, running work off the main thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/runtime.hpp"
#include "platform/app_handle.hpp"
#include "platform/ipc.hpp"

namespace orlavinth::platform::plugins {

// One command of a plug-in: decodes its arguments and answers `inv.reply`, now or later from another thread.
// `Context` is what the plug-in hands every handler (the application handle and its own settings).
template <typename Context>
struct CommandSpec {
    std::string_view name;
    void (*handler)(const Context& context, Invocation& inv);
};

// The command name after "plugin:<plugin>|", or empty when `command` belongs to another plug-in.
std::string_view command_of(std::string_view plugin, std::string_view command);

// Answers `inv` with an error when a handler threw before replying.
void reply_unexpected(Invocation& inv, const std::exception& e);

// Runs the handler of `inv`'s command; false when `inv` is not a command of this table.
template <typename Context>
bool dispatch(std::string_view plugin, std::span<const CommandSpec<Context>> table, const Context& context,
              Invocation& inv) {
    const std::string_view name = command_of(plugin, inv.command);
    if (name.empty()) return false;
    for (const CommandSpec<Context>& spec : table) {
        if (spec.name != name) continue;
        try {
            spec.handler(context, inv);
        } catch (const std::exception& e) {
            reply_unexpected(inv, e);
        }
        return true;
    }
    return false;
}

// A value, or the error's outermost message (the chain stays in the log).
void reply_with(Reply& reply, Result<Json> result);

// Replies at once with a failed argument; true when it did.
template <typename T>
bool refuse(Invocation& inv, const Result<T>& arg) {
    if (arg) return false;
    inv.reply.error(Json(arg.error().message()));
    return true;
}

// Runs `work` (returning Result<Json>) on the task pool and replies with its outcome. File and network work
// never runs on the main thread, which owns every window. What the work holds is released before the reply, so
// a caller that got its answer finds no file, store or request still held on its behalf.
template <typename Work>
void reply_later(Invocation& inv, Work work) {
    runtime::spawn_task([reply = std::move(inv.reply), work = std::optional<Work>(std::move(work))]() mutable {
        Result<Json> result = Error("no result");
        try {
            result = (*work)();
        } catch (const std::exception& e) {
            result = Error(std::string("unexpected failure: ") + e.what());
        }
        work.reset();
        reply_with(reply, std::move(result));
    });
}

}  // namespace orlavinth::platform::plugins
