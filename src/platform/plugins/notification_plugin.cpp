/*
 * Shows, closes and lists desktop notifications for the front end. JSON options are read into a
 * Notification, which gets an id if the caller gave none, and then passed to the application's
 * notifier; closing goes by the same ids. The list commands read their whole input before they
 * touch the notifier, so a malformed entry leaves the desktop unchanged. The id counter is the
 * only state kept here, and it is atomic.
 */
#include "platform/plugins/notification_plugin.hpp"

#include <atomic>
#include <limits>

#include "platform/args.hpp"
#include "platform/notifications.hpp"
#include "platform/plugin_commands.hpp"

namespace orlavinth::platform::plugins {
namespace {

// Ids the front end leaves out are counted down from the top, away from the small numbers it picks itself.
std::atomic<int> g_next_id{std::numeric_limits<int>::max()};

// Turns one options object into a Notification. `key` is the argument name put in error messages,
// so the single and the batch command can each point to their own argument.
Result<Notification> read_options(const Json& options, const Call& call, std::string_view key) {
    const auto fail = [&](const std::string& message) {
        return Error(commands::invalid_args(key, call.command, message));
    };
    if (!options.is_object()) return fail(invalid_type(options, "struct NotificationData"));
    Notification n;
    // Pairs each field name with the member it fills, so the three share one rule: absent or null
    // leaves the member as it was, and any other non-string refuses the call.
    for (const auto& [field, target] : {std::pair{"title", &n.title}, {"body", &n.body}, {"icon", &n.icon}}) {
        const auto it = options.find(field);
        if (it == options.end() || it->is_null()) continue;
        if (!it->is_string()) return fail(invalid_type(*it, "a string"));
        *target = it->get<std::string>();
    }
    // One of the two texts is enough, so a body alone passes. Empty strings count as missing, and
    // the message then names `title`.
    if (n.title.empty() && n.body.empty()) return fail(missing_field("title"));
    const auto id = options.find("id");
    if (id != options.end() && !id->is_null()) {
        // A given id has to read as a 32-bit integer; otherwise the call fails rather than falling
        // back to a generated one.
        auto read = JsonRead<std::int32_t>::read(*id);
        if (!read) return fail(read.error().message());
        n.id = *read;
    } else {
        // The old value is used and the counter then drops by one in a single atomic step: the
        // first notification without an id gets 2147483647, the next 2147483646.
        n.id = g_next_id--;
    }
    return n;
}

Result<void> show_one(const Call& call, const Json& options) {
    auto n = ORL_TRY(read_options(options, call, "options"));
    return notifier(call.app)->show(n);
}

// Shows a list in two passes: all entries are read first, so if the third of five is malformed,
// none appears. An empty list succeeds and shows nothing.
Result<void> batch(const Call& call, const std::vector<Json>& list) {
    std::vector<Notification> all;
    for (const Json& options : list) {
        auto n = ORL_TRY(read_options(options, call, "notifications"));
        all.push_back(std::move(n));
    }
    // Stops at the first one that cannot be shown and returns its error; those shown before it are
    // left in place.
    for (const Notification& n : all)
        if (auto shown = notifier(call.app)->show(n); !shown) return shown;
    return {};
}

// Closes by plain ids, in the order given; an empty list is a success.
Result<void> cancel_notifications(const Call& call, const std::vector<std::int32_t>& ids) {
    for (const int id : ids) notifier(call.app)->close(id);
    return {};
}

// Takes objects with an `id` instead of plain ids. The ids are collected first, so an entry
// without a usable one fails the call before anything is closed.
Result<void> remove_active(const Call& call, const std::vector<Json>& list) {
    std::vector<int> ids;
    for (const Json& entry : list) {
        // Testing for an object first keeps strings and numbers in the list from being looked up
        // by key; they are reported as a missing `id` instead.
        const Json* id = entry.is_object() && entry.contains("id") ? &entry["id"] : nullptr;
        if (id == nullptr) return Error(commands::invalid_args("notifications", call.command, missing_field("id")));
        auto read = JsonRead<std::int32_t>::read(*id);
        if (!read) return Error(commands::invalid_args("notifications", call.command, read.error().message()));
        ids.push_back(*read);
    }
    for (const int id : ids) notifier(call.app)->close(id);
    return {};
}

// Lists what the notifier reports as active; the icon is left out of the answer.
Result<Json> get_active(const Call& call) {
    Json out = Json::array();
    for (const Notification& n : notifier(call.app)->active())
        out.push_back(Json{{"id", n.id}, {"title", n.title}, {"body", n.body}});
    return out;
}

// Answers a boolean, whereas the other permission commands share `granted` and answer a word.
Result<bool> is_permission_granted(const Call&) {
    return true;
}

Result<std::string> granted(const Call&) {
    return std::string("granted");
}

// An empty array rather than null, so callers can iterate over it without a special case.
Result<Json> nothing_pending(const Call&) {
    return Json::array();
}

}  // namespace

// `notify` and `show` run the same handler, so a change to show_one affects both.
Plugin notification_plugin() {
    return plugin("notification",
                  {
                      command("is_permission_granted", Kind::sync).run(is_permission_granted).allowed_by_default(),
                      command("request_permission", Kind::sync).run(granted).allowed_by_default(),
                      command("permission_state", Kind::sync).run(granted).allowed_by_default(),
                      command("check_permissions", Kind::sync).run(granted).allowed_by_default(),
                      command("notify", Kind::sync).args(required<Json>("options")).run(show_one).allowed_by_default(),
                      command("show", Kind::sync).args(required<Json>("options")).run(show_one).allowed_by_default(),
                      command("batch", Kind::sync)
                          .args(required<std::vector<Json>>("notifications"))
                          .run(batch)
                          .allowed_by_default(),
                      command("cancel", Kind::sync)
                          .args(required<std::vector<std::int32_t>>("notifications"))
                          .run(cancel_notifications)
                          .allowed_by_default(),
                      command("remove_active", Kind::sync)
                          .args(required<std::vector<Json>>("notifications"))
                          .run(remove_active)
                          .allowed_by_default(),
                      command("get_active", Kind::sync).run(get_active).allowed_by_default(),
                      command("get_pending", Kind::sync).run(nothing_pending).allowed_by_default(),
                      command("register_action_types", Kind::sync).run(unsupported).allowed_by_default(),
                      command("register_listener", Kind::sync).run(unsupported).allowed_by_default(),
                      command("list_channels", Kind::sync).run(unsupported).allowed_by_default(),
                      command("create_channel", Kind::sync).run(unsupported).allowed_by_default(),
                      command("delete_channel", Kind::sync).run(unsupported).allowed_by_default(),
                  },
                  PluginArgs::nulls_absent);
}

}  // namespace orlavinth::platform::plugins
