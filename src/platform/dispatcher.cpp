#include "platform/dispatcher.hpp"

#include <exception>
#include <memory>
#include <string_view>
#include <utility>

#include <fmt/core.h>

#include "base/runtime.hpp"

namespace orlavinth::platform::commands {
namespace {

// A throwing command is answered with its "… task failed" text.
ReplyValue run_guarded(const CommandEntry& entry, const platform::AppHandle& app, const platform::Invocation& inv) {
    const Call call{app, entry.name, inv.window};
    return catching([&] { return entry.invoke(call, inv.payload); },
                    [&](std::string_view what) {
                        fmt::print(stderr, "orlavinth::cmd: command `{}` failed unexpectedly: {}\n", entry.name, what);
                        return failure_reply(entry.errors, fmt::format("{} task failed", entry.name));
                    });
}

// The reply channel serialises the value; a failure there must not escape into the event loop or a worker.
void send(platform::Reply& reply, const ReplyValue& value, std::string_view command) {
    try {
        if (value.ok) {
            reply.ok(value.value);
        } else {
            reply.error(value.value);
        }
    } catch (const std::exception& e) {
        fmt::print(stderr, "orlavinth::cmd: the reply of command `{}` could not be sent: {}\n", command, e.what());
    }
}

}  // namespace

bool dispatch(const CommandTable& table, const platform::AppHandle& app, platform::Invocation& inv) {
    std::shared_ptr<const CommandEntry> entry = table.find(inv.command);
    if (!entry) return false;

    if (entry->kind == Kind::sync) {
        send(inv.reply, run_guarded(*entry, app, inv), entry->name);
        return true;
    }
    // Detached: nothing waits for or cancels the task, also when the calling window goes away.
    runtime::spawn_task([entry = std::move(entry), app, task_inv = std::move(inv)]() mutable {
        send(task_inv.reply, run_guarded(*entry, app, task_inv), entry->name);
    });
    return true;
}

}  // namespace orlavinth::platform::commands
