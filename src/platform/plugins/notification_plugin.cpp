#include "platform/plugins/notification_plugin.hpp"

#include <atomic>
#include <limits>

#include "platform/notifications.hpp"
#include "platform/plugins/plugin_args.hpp"
#include "platform/plugins/plugin_support.hpp"

namespace orlavinth::platform::plugins {
namespace {

constexpr std::string_view k_plugin = "notification";

// Ids the front end leaves out are counted down from the top, away from the small numbers it picks itself.
std::atomic<int> g_next_id{std::numeric_limits<int>::max()};

Result<Notification> read_options(const Json& options, const Args& args, std::string_view key) {
    if (!options.is_object()) return args.fail(key, cmd::invalid_type(options, "struct NotificationData"));
    Notification n;
    for (const auto& [field, target] : {std::pair{"title", &n.title}, {"body", &n.body}, {"icon", &n.icon}}) {
        const auto it = options.find(field);
        if (it == options.end() || it->is_null()) continue;
        if (!it->is_string()) return args.fail(key, cmd::invalid_type(*it, "a string"));
        *target = it->get<std::string>();
    }
    if (n.title.empty() && n.body.empty()) return args.fail(key, cmd::missing_field("title"));
    const auto id = options.find("id");
    if (id != options.end() && !id->is_null()) {
        auto read = cmd::JsonRead<std::int32_t>::read(*id);
        if (!read) return args.fail(key, read.error().message());
        n.id = *read;
    } else {
        n.id = g_next_id--;
    }
    return n;
}

void show_one(const AppHandle& app, Invocation& inv) {
    const Args args(inv, command_of(k_plugin, inv.command));
    auto options = args.required<Json>("options");
    if (refuse(inv, options)) return;
    auto n = read_options(*options, args, "options");
    if (refuse(inv, n)) return;
    if (auto shown = notifier(app)->show(*n); !shown) return reply_with(inv.reply, std::move(shown).error());
    inv.reply.ok(nullptr);
}

void batch(const AppHandle& app, Invocation& inv) {
    const Args args(inv, "batch");
    auto list = args.required<std::vector<Json>>("notifications");
    if (refuse(inv, list)) return;
    std::vector<Notification> all;
    for (const Json& options : *list) {
        auto n = read_options(options, args, "notifications");
        if (refuse(inv, n)) return;
        all.push_back(std::move(n).value());
    }
    for (const Notification& n : all)
        if (auto shown = notifier(app)->show(n); !shown) return reply_with(inv.reply, std::move(shown).error());
    inv.reply.ok(nullptr);
}

void cancel(const AppHandle& app, Invocation& inv) {
    const Args args(inv, "cancel");
    auto ids = args.required<std::vector<std::int32_t>>("notifications");
    if (refuse(inv, ids)) return;
    for (const int id : *ids) notifier(app)->close(id);
    inv.reply.ok(nullptr);
}

void remove_active(const AppHandle& app, Invocation& inv) {
    const Args args(inv, "remove_active");
    auto list = args.required<std::vector<Json>>("notifications");
    if (refuse(inv, list)) return;
    std::vector<int> ids;
    for (const Json& entry : *list) {
        const Json* id = entry.is_object() && entry.contains("id") ? &entry["id"] : nullptr;
        if (id == nullptr) return reply_with(inv.reply, args.fail("notifications", cmd::missing_field("id")));
        auto read = cmd::JsonRead<std::int32_t>::read(*id);
        if (!read) return reply_with(inv.reply, args.fail("notifications", read.error().message()));
        ids.push_back(*read);
    }
    for (const int id : ids) notifier(app)->close(id);
    inv.reply.ok(nullptr);
}

void get_active(const AppHandle& app, Invocation& inv) {
    Json out = Json::array();
    for (const Notification& n : notifier(app)->active())
        out.push_back(Json{{"id", n.id}, {"title", n.title}, {"body", n.body}});
    inv.reply.ok(out);
}

void granted(const AppHandle&, Invocation& inv) {
    const std::string_view command = command_of(k_plugin, inv.command);
    if (command == "is_permission_granted") return inv.reply.ok(true);
    inv.reply.ok("granted");
}

void nothing_pending(const AppHandle&, Invocation& inv) {
    inv.reply.ok(Json::array());
}

const CommandSpec<AppHandle> k_commands[] = {
    {"is_permission_granted", granted},
    {"request_permission", granted},
    {"permission_state", granted},
    {"check_permissions", granted},
    {"notify", show_one},
    {"show", show_one},
    {"batch", batch},
    {"cancel", cancel},
    {"remove_active", remove_active},
    {"get_active", get_active},
    {"get_pending", nothing_pending},
    {"register_action_types", unsupported<AppHandle>},
    {"register_listener", unsupported<AppHandle>},
    {"list_channels", unsupported<AppHandle>},
    {"create_channel", unsupported<AppHandle>},
    {"delete_channel", unsupported<AppHandle>},
};

}  // namespace

Plugin notification_plugin() {
    return Plugin{std::string(k_plugin), nullptr, [](const AppHandle& app, Invocation& inv) {
                      return dispatch<AppHandle>(k_plugin, k_commands, app, inv);
                  }};
}

}  // namespace orlavinth::platform::plugins
