/*
 * Offers an update to the front end as a numbered handle and lets later commands download and
 * install it. A check stores the update in the resource table under the calling window and answers
 * with its id; the other commands look the update up again by that id. Progress leaves as events
 * while the command itself is still running, and the final result is the command's own answer.
 */
#include "platform/plugins/updater_plugin.hpp"

#include <string>

#include "platform/events.hpp"
#include "platform/plugin_commands.hpp"
#include "platform/plugins/resource_table.hpp"

namespace orlavinth::platform::plugins {
namespace {

// Wraps the update so that the resource table can hold it, sharing ownership with whichever
// command is using it.
class UpdateResource : public Resource {
public:
    explicit UpdateResource(std::shared_ptr<AvailableUpdate> held) : update(std::move(held)) {}
    const std::shared_ptr<AvailableUpdate> update;
};

Result<std::shared_ptr<AvailableUpdate>> update_of(const Call& call, ResourceId rid) {
    auto resource = ORL_TRY(resource_table(call.app)->get<UpdateResource>(call.window, rid));
    // The caller gets its own shared pointer, so the update outlives this lookup even if its table
    // entry goes away during a long download.
    return resource->update;
}

// Download progress as events to the calling window.
Result<UpdateDownloadEvents> channel_events(const Call& call, const std::string& channel) {
    // The name comes from the front end and is checked before a transfer starts, so a bad one
    // costs no download.
    if (!is_valid_event_name(channel)) return Error("invalid channel \"" + channel + "\"");
    // The handle, window label and channel are captured by value, so the callbacks do not lean on
    // the Call. A failed emit is dropped and does not stop the transfer.
    auto send = [app = call.app, window = std::string(call.window), channel](const Json& payload) {
        (void)app.events().emit_to(window, channel, payload);
    };
    return UpdateDownloadEvents{
        [send](std::optional<std::uint64_t> length) {
            // An unknown length is sent as null, which keeps it apart from a real length of 0.
            send({{"event", "Started"}, {"data", {{"contentLength", length ? Json(*length) : Json(nullptr)}}}});
        },
        [send](std::uint64_t chunk) {
            send({{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}});
        },
    };
}

void send_finished(const Call& call, const std::string& channel) {
    (void)call.app.events().emit_to(call.window, channel, Json{{"event", "Finished"}});
}

}  // namespace

Plugin updater_plugin(UpdateCheck check) {
    // Held through a shared pointer so that copies of the handler share one check function.
    auto check_fn = std::make_shared<const UpdateCheck>(std::move(check));
    auto run_check = [check_fn](const Call& call) -> Result<Json> {
        std::shared_ptr<AvailableUpdate> update = ORL_TRY((*check_fn)());
        if (!update) return Json(nullptr);
        // Kept in a variable because items() only refers to the object it walks; a temporary could
        // be gone during the loop.
        Json metadata = update->metadata();
        const ResourceId rid = resource_table(call.app)->add(call.window, std::make_shared<UpdateResource>(update));
        Json answer{{"rid", rid}};
        // These members are copied over the answer after rid, so metadata must not use that name
        // itself.
        for (const auto& [key, value] : metadata.items()) answer[key] = value;
        return answer;
    };
    auto download = [](const Call& call, ResourceId rid, const std::string& channel) -> Result<void> {
        auto update = ORL_TRY(update_of(call, rid));
        const UpdateDownloadEvents events = ORL_TRY(channel_events(call, channel));
        // A failed download returns here, so Finished is sent only after a complete transfer.
        ORL_TRY(update->download(events));
        send_finished(call, channel);
        return {};
    };
    auto install = [](const Call& call, ResourceId rid) -> Result<void> {
        auto update = ORL_TRY(update_of(call, rid));
        return update->install();
    };
    auto download_and_install = [](const Call& call, ResourceId rid, const std::string& channel) -> Result<void> {
        auto update = ORL_TRY(update_of(call, rid));
        const UpdateDownloadEvents events = ORL_TRY(channel_events(call, channel));
        ORL_TRY(update->download(events));
        // Finished marks the end of the transfer, not of the installation; an install error shows
        // only in the command's answer.
        send_finished(call, channel);
        return update->install();
    };
    const auto rid = required<ResourceId>("rid");
    const auto channel = required<std::string>("onEvent");
    return plugin("updater",
                  {
                      command("check", Kind::async).run(run_check).allowed_by_default(),
                      command("download", Kind::async).args(rid, channel).run(download).allowed_by_default(),
                      command("install", Kind::async).args(rid).run(install).allowed_by_default(),
                      command("download_and_install", Kind::async)
                          .args(rid, channel)
                          .run(download_and_install)
                          .allowed_by_default(),
                  },
                  PluginArgs::nulls_absent);
}

Plugin updater_plugin() {
    // This check always fails before a resource is added, so it hands out no handle for the other
    // commands.
    return updater_plugin(
        []() -> Result<std::shared_ptr<AvailableUpdate>> { return Error("Updates are not available in this build."); });
}

}  // namespace orlavinth::platform::plugins
