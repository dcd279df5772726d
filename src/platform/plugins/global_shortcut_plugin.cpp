/*
 * Lets the front end claim key combinations from the desktop and hear them as events. The commands
 * parse the texts first, then act on the facility, which is either one managed by the application
 * or the desktop's own. A shared record of what the front end registered decides what it may
 * unregister. A key press or release later runs the callback stored at registration, which emits
 * the event without going through the commands again.
 */
#include "platform/plugins/global_shortcut_plugin.hpp"

#include <map>
#include <memory>
#include <vector>

#include "platform/args.hpp"
#include "platform/global_shortcuts.hpp"
#include "platform/plugin_commands.hpp"

namespace orlavinth::platform::plugins {
namespace {

// The combinations the front end registered, by their canonical text. Main thread only.
struct Registered {
    // Keyed by the parsed shortcut's text, so a combination is found again even when it is spelled
    // differently in a later call.
    std::map<std::string, std::string> given_text;  // canonical -> as the front end wrote it
};

// Tests put their own facility among the managed states.
GlobalShortcuts& facility(const AppHandle& app) {
    if (auto managed = app.states().get<GlobalShortcuts>()) return *managed;
    return desktop_global_shortcuts();
}

// Stops at the first text that does not parse. The result keeps the order of the input, and both
// callers rely on out[i] belonging to texts[i].
Result<std::vector<Shortcut>> parse_all(const std::vector<std::string>& texts, const Call& call) {
    std::vector<Shortcut> out;
    for (const std::string& text : texts) {
        auto parsed = parse_shortcut(text);
        if (!parsed)
            return Error(commands::invalid_args("shortcuts", call.command,
                                                "invalid shortcut '" + text + "': " + parsed.error().message()));
        out.push_back(*parsed);
    }
    return out;
}

Result<void> register_shortcuts(Registered& registered, const Call& call, const std::vector<std::string>& texts,
                                const Json& handler) {
    // Everything is parsed before anything is registered, so a bad text leaves the facility
    // untouched.
    auto shortcuts = ORL_TRY(parse_all(texts, call));
    GlobalShortcuts& gs = facility(call.app);
    // What this call has registered so far, for the rollback below.
    std::vector<Shortcut> done;
    for (std::size_t i = 0; i < shortcuts.size(); ++i) {
        const Shortcut& s = shortcuts[i];
        EventBus& events = call.app.events();
        // The callback outlives this call, so it holds its own copies of the text, the handler and
        // the window label. The event bus is held by reference and must outlive the registration.
        auto on_event = [&events, text = texts[i], handler, window = std::string(call.window)](const Shortcut& hit,
                                                                                               ShortcutState state) {
            (void)events.emit(k_shortcut_event,
                              Json{{"shortcut", text},
                                   {"id", hit.id()},
                                   {"state", state == ShortcutState::pressed ? "Pressed" : "Released"},
                                   {"handler", handler},
                                   {"window", window}});
        };
        // With three combinations where the third fails, the first two are unregistered again and
        // the third's error is returned.
        if (auto r = gs.register_shortcut(s, on_event); !r) {
            // All or none: a failed combination takes back the ones this call registered.
            for (const Shortcut& back : done) {
                (void)gs.unregister_shortcut(back);
                registered.given_text.erase(back.text());
            }
            return r;
        }
        done.push_back(s);
        registered.given_text[s.text()] = texts[i];
    }
    return {};
}

Result<void> unregister_shortcuts(Registered& registered, const Call& call, const std::vector<std::string>& texts) {
    auto shortcuts = ORL_TRY(parse_all(texts, call));
    // The whole list is checked before anything is removed, so one unknown combination leaves the
    // others registered.
    for (std::size_t i = 0; i < shortcuts.size(); ++i)
        if (!registered.given_text.contains(shortcuts[i].text()))
            return Error(texts[i] + " was not registered by this application's pages");
    for (const Shortcut& s : shortcuts) {
        registered.given_text.erase(s.text());
        ORL_TRY(facility(call.app).unregister_shortcut(s));
    }
    return {};
}

// Asks the facility rather than the record, so combinations registered outside this plug-in count
// too.
Result<bool> is_registered(const Call& call, const std::string& text) {
    auto parsed = parse_shortcut(text);
    if (!parsed) return Error(commands::invalid_args("shortcut", call.command, parsed.error().message()));
    return facility(call.app).is_registered(*parsed);
}

}  // namespace

// The registry is main-thread only, so every command runs on the main thread.
Plugin global_shortcut_plugin() {
    // Shared by the register and unregister callbacks, which keep it alive after this function
    // returns.
    auto registered = std::make_shared<Registered>();
    const auto shortcuts = required<std::vector<std::string>>("shortcuts");
    return plugin("global-shortcut",
                  {
                      command("register", Kind::sync)
                          .args(shortcuts, optional<Json>("handler"))
                          .run([registered](const Call& call, const std::vector<std::string>& texts,
                                            const std::optional<Json>& handler) {
                              return register_shortcuts(*registered, call, texts, handler.value_or(Json()));
                          }),
                      command("unregister", Kind::sync)
                          .args(shortcuts)
                          .run([registered](const Call& call, const std::vector<std::string>& texts) {
                              return unregister_shortcuts(*registered, call, texts);
                          }),
                      command("is_registered", Kind::sync).args(required<std::string>("shortcut")).run(is_registered),
                  },
                  PluginArgs::nulls_absent);
}

}  // namespace orlavinth::platform::plugins
