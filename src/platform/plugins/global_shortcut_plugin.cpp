#include "platform/plugins/global_shortcut_plugin.hpp"

#include <map>
#include <memory>
#include <vector>

#include "platform/global_shortcuts.hpp"
#include "platform/plugins/plugin_args.hpp"
#include "platform/plugins/plugin_support.hpp"

namespace orlavinth::platform::plugins {
namespace {

constexpr std::string_view k_plugin = "global-shortcut";

// The combinations the front end registered, by their canonical text. Main thread only.
struct Registered {
    std::map<std::string, std::string> given_text;  // canonical -> as the front end wrote it
};

struct Context {
    const AppHandle& app;
    Registered& registered;
};

// Tests put their own facility among the managed states.
GlobalShortcuts& facility(const AppHandle& app) {
    if (auto managed = app.states().get<GlobalShortcuts>()) return *managed;
    return desktop_global_shortcuts();
}

Result<std::vector<Shortcut>> parse_all(const std::vector<std::string>& texts, const Args& args) {
    std::vector<Shortcut> out;
    for (const std::string& text : texts) {
        auto parsed = parse_shortcut(text);
        if (!parsed) return args.fail("shortcuts", "invalid shortcut '" + text + "': " + parsed.error().message());
        out.push_back(*parsed);
    }
    return out;
}

void register_shortcuts(const Context& ctx, Invocation& inv) {
    const Args args(inv, "register");
    auto texts = args.required<std::vector<std::string>>("shortcuts");
    if (refuse(inv, texts)) return;
    auto shortcuts = parse_all(*texts, args);
    if (refuse(inv, shortcuts)) return;
    const Json handler = args.find("handler") != nullptr ? *args.find("handler") : Json(nullptr);
    GlobalShortcuts& gs = facility(ctx.app);
    std::vector<Shortcut> done;
    for (std::size_t i = 0; i < shortcuts->size(); ++i) {
        const Shortcut& s = (*shortcuts)[i];
        EventBus& events = ctx.app.events();
        auto on_event = [&events, text = (*texts)[i], handler, window = inv.window](const Shortcut& hit,
                                                                                    ShortcutState state) {
            (void)events.emit(k_shortcut_event,
                              Json{{"shortcut", text},
                                   {"id", hit.id()},
                                   {"state", state == ShortcutState::pressed ? "Pressed" : "Released"},
                                   {"handler", handler},
                                   {"window", window}});
        };
        if (auto r = gs.register_shortcut(s, on_event); !r) {
            // All or none: a failed combination takes back the ones this call registered.
            for (const Shortcut& back : done) {
                (void)gs.unregister_shortcut(back);
                ctx.registered.given_text.erase(back.text());
            }
            return reply_with(inv.reply, std::move(r).error());
        }
        done.push_back(s);
        ctx.registered.given_text[s.text()] = (*texts)[i];
    }
    inv.reply.ok(nullptr);
}

void unregister_shortcuts(const Context& ctx, Invocation& inv) {
    const Args args(inv, "unregister");
    auto texts = args.required<std::vector<std::string>>("shortcuts");
    if (refuse(inv, texts)) return;
    auto shortcuts = parse_all(*texts, args);
    if (refuse(inv, shortcuts)) return;
    for (std::size_t i = 0; i < shortcuts->size(); ++i)
        if (!ctx.registered.given_text.contains((*shortcuts)[i].text()))
            return inv.reply.error(Json((*texts)[i] + " was not registered by this application's pages"));
    for (const Shortcut& s : *shortcuts) {
        ctx.registered.given_text.erase(s.text());
        if (auto r = facility(ctx.app).unregister_shortcut(s); !r) return reply_with(inv.reply, std::move(r).error());
    }
    inv.reply.ok(nullptr);
}

void is_registered(const Context& ctx, Invocation& inv) {
    const Args args(inv, "is_registered");
    auto text = args.required<std::string>("shortcut");
    if (refuse(inv, text)) return;
    auto parsed = parse_shortcut(*text);
    if (!parsed) return reply_with(inv.reply, args.fail("shortcut", parsed.error().message()));
    inv.reply.ok(facility(ctx.app).is_registered(*parsed));
}

const CommandSpec<Context> k_commands[] = {
    {"register", register_shortcuts},
    {"unregister", unregister_shortcuts},
    {"is_registered", is_registered},
};

}  // namespace

Plugin global_shortcut_plugin() {
    auto registered = std::make_shared<Registered>();
    return Plugin{std::string(k_plugin), nullptr, [registered](const AppHandle& app, Invocation& inv) {
                      return dispatch<Context>(k_plugin, k_commands, Context{app, *registered}, inv);
                  }};
}

}  // namespace orlavinth::platform::plugins
