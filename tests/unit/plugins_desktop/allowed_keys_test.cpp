// Every allowed command key of these plug-ins and core modules reaches a handler that answers: with a result, a
// clear error, or the one "not supported" text, whatever its arguments.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <set>

#include "platform/clipboard.hpp"
#include "platform/dialog_prompts.hpp"
#include "platform/global_shortcuts.hpp"
#include "platform/notifications.hpp"
#include "platform/permissions.hpp"
#include "platform/plugins/plugin_table.hpp"
#include "platform/plugins/process_plugin.hpp"
#include "plugins_desktop/fakes.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::platform::plugins {
namespace {

// The updater is left out: its commands all reach the network or the disk, so none answers at once (its own
// tests cover it).
const std::set<std::string> k_parts = {"app",  "clipboard-manager", "deep-link",    "dialog", "global-shortcut",
                                       "menu", "notification",      "os",           "path",   "process",
                                       "tray", "webview",           "window-state", "window"};

class NullPrompts final : public DialogPrompts {
public:
    void message(const MessageOptions&, std::function<void(bool)> done) override { done(false); }
    void pick_folder(const FolderDialogOptions&, DialogDone done) override { done(std::nullopt); }
};
class NullFiles final : public Dialogs {
public:
    void pick_file(const OpenDialogOptions&, DialogDone done) override { done(std::nullopt); }
    void save_file(const SaveDialogOptions&, DialogDone done) override { done(std::nullopt); }
};
class NullNotifier final : public Notifier {
public:
    Result<void> show(const Notification&) override { return {}; }
    void close(int) override {}
    std::vector<Notification> active() const override { return {}; }
};
class NullClipboard final : public Clipboard {
public:
    std::optional<std::string> read_text() override { return std::nullopt; }
    Result<void> write_text(const std::string&) override { return {}; }
};
class NullShortcuts final : public GlobalShortcuts {
public:
    Result<void> register_shortcut(const Shortcut&, ShortcutHandler) override { return {}; }
    Result<void> unregister_shortcut(const Shortcut&) override { return {}; }
    bool is_registered(const Shortcut&) const override { return false; }
};

// Plug-ins with scopes and resources, whose own tests cover their behaviour; here only their argument checks.
const std::set<std::string> k_scoped_parts = {"fs", "http", "store", "opener", "resources"};

// Takes the text between the prefix and the bar: in "plugin:fs|mkdir" the bar is at 9, so two
// characters from position 7 give "fs". The key must begin with the 7 characters of "plugin:".
std::string part_of(const std::string& key) {
    const auto bar = key.find('|');
    return key.substr(7, bar - 7);  // after "plugin:"
}

class AllowedKeys : public ::testing::Test {
protected:
    // The folder variables are set before any plug-in is made or initialised, so that code reading
    // them then finds the temporary directory and not the user's own folders.
    AllowedKeys() {
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
        h.states().manage<DialogPrompts>(std::make_shared<NullPrompts>());
        h.states().manage<Dialogs>(std::make_shared<NullFiles>());
        h.states().manage<Notifier>(std::make_shared<NullNotifier>());
        h.states().manage<Clipboard>(std::make_shared<NullClipboard>());
        h.states().manage<GlobalShortcuts>(std::make_shared<NullShortcuts>());
        windows.add("main");
        // The real restart would replace the test process at its exit.
        std::vector<Plugin> plugins;
        for (const std::string& part : k_parts) {
            if (part == "process")
                plugins.push_back(process_plugin(ProcessControl{
                    [](const AppHandle&, int) {}, [](std::vector<std::string>) -> Result<void> { return {}; }}));
            else if (auto plugin = plugin_by_name(part))  // the others are core modules, added below
                plugins.push_back(std::move(*plugin));
        }
        // "resources" is passed over because it is not found by name; it comes with the core
        // modules in the next loop. For the other names value() fails loudly if a plug-in is gone.
        for (const std::string& part : k_scoped_parts)
            if (part != "resources") plugins.push_back(plugin_by_name(part).value());
        for (Plugin& m : core_modules()) plugins.push_back(std::move(m));
        for (Plugin& p : plugins) {
            if (p.init) {
                EXPECT_TRUE(p.init(h.handle()).ok()) << p.name;
            }
            h.add_plugin(std::move(p));
        }
    }

    // The reply given before the call returned; none while the call is still pending.
    std::optional<test::Answer> call(const std::string& key, const Payload& args) {
        // A wait of zero only looks at the state of the future. A call that hands its work to
        // another thread therefore normally yields no value here, which the tests treat as a
        // failure.
        std::future<test::Answer> reply = h.start(key, args);
        if (reply.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
        return reply.get();
    }
    // Whether a plug-in took the call rather than leaving it to the application's "not found".
    static bool taken(const std::string& key, const std::optional<test::Answer>& reply) {
        // A pending call also counts as not taken, because the missing reply makes the whole
        // expression false.
        return reply && reply->value != Json("Command " + key + " not found");
    }

    // The order of the members matters: they are destroyed from last to first, so the invoker goes
    // before the windows it points to, and the temporary directory goes last.
    test::TempDir dir;
    testing::FakeWindows windows;
    test::Invoker h{{.windows = &windows}};
};

TEST_F(AllowedKeys, EachIsAnsweredAndOnlyTheKnownOnesAreUnsupported) {
    // These 8 commands come on top of the whole menu and tray parts, 22 and 11 commands, which
    // makes 41 keys that must give the "not supported" text.
    const std::set<std::string> unsupported_commands = {"plugin:webview|create_webview_window",
                                                        "plugin:webview|internal_toggle_devtools",
                                                        "plugin:webview|print",
                                                        "plugin:notification|register_action_types",
                                                        "plugin:notification|register_listener",
                                                        "plugin:notification|list_channels",
                                                        "plugin:notification|create_channel",
                                                        "plugin:notification|delete_channel"};
    int checked = 0;
    for (const auto& [key, entries] : allowed_commands()) {
        const std::string part = part_of(key);
        if (!k_parts.contains(part)) continue;
        ++checked;
        // An empty object leaves out required arguments, so many commands may answer with an
        // error. That is accepted as long as the reply comes at once.
        const auto r = call(key, Payload(Json::object()));
        ASSERT_TRUE(r) << key << " is not answered at once";
        ASSERT_TRUE(taken(key, r)) << key;
        const bool whole_part_unsupported = part == "menu" || part == "tray";
        if (whole_part_unsupported || unsupported_commands.contains(key)) {
            EXPECT_EQ(r->value, key + " is not supported on this platform");
        } else if (!r->ok) {
            ASSERT_TRUE(r->value.is_string()) << key;
            // A failing command outside the list must not use the "not supported" wording, so a
            // command that loses its implementation is noticed here.
            EXPECT_EQ(r->value.get<std::string>().find("not supported"), std::string::npos) << key << ": " << r->value;
        }
    }
    // One number for each name in k_parts, in the same order, from 7 for "app" to 40 for "window",
    // 129 in all. It fails if a part drops out of the table or its number of commands changes,
    // which the loop alone would not notice.
    EXPECT_EQ(checked, 7 + 1 + 1 + 5 + 3 + 22 + 16 + 5 + 8 + 2 + 11 + 6 + 2 + 40);
}

TEST_F(AllowedKeys, ArgumentsOfEveryWrongTypeGiveAnswersNotCrashes) {
    // One object serves all commands: it gathers argument names of many of them, each with a value
    // meant to be of the wrong type.
    const Json junk = {{"label", 5},       {"value", "x"},       {"path", 5},     {"paths", "x"},
                       {"directory", "x"}, {"shortcuts", 5},     {"shortcut", 5}, {"text", 5},
                       {"options", 5},     {"notifications", 5}, {"message", 5},  {"flags", "x"},
                       {"code", "x"},      {"x", "a"},           {"y", {1}},      {"ext", 5},
                       {"kind", 5},        {"title", 5},         {"handler", {}}, {"rid", "x"},
                       {"url", 5},         {"key", 5},           {"data", 5},     {"oldPath", 5},
                       {"newPath", {}},    {"fromPath", 5},      {"toPath", 5},   {"clientConfig", {{"url", 5}}}};
    for (const auto& [key, entries] : allowed_commands()) {
        const std::string part = part_of(key);
        // The fs "scope-…" keys name no command.
        if ((!k_parts.contains(part) && !k_scoped_parts.contains(part)) || key == "plugin:process|exit" ||
            key == "plugin:process|restart" || key.starts_with("plugin:fs|scope-"))
            continue;
        // Three shapes of payload are tried: named arguments, an array where an object is
        // expected, and raw bytes.
        for (const Payload& args : {Payload(junk), Payload(Json::array({1})), Payload(std::vector<unsigned char>{0})}) {
            const auto r = call(key, args);
            ASSERT_TRUE(taken(key, r)) << key;
            // Checked and refused, not thrown out of a handler.
            if (!r->ok && r->value.is_string()) {
                // "unexpected failure" is the prefix given to an exception that leaves a handler,
                // so its absence means the arguments were refused by a check. A successful reply
                // also passes, since a command may ignore arguments it does not know.
                EXPECT_FALSE(r->value.get<std::string>().starts_with("unexpected failure")) << key << ": " << r->value;
            }
        }
    }
}

TEST(PluginTable, ANameNoPlugInHasIsAnError) {
    for (const char* name : {"fs", "http", "store", "opener", "updater"})
        EXPECT_TRUE(plugin_by_name(name).ok()) << name;
    // Names are compared with case, so "FS" is unknown although "fs" exists. "window" is refused
    // as well, because it is a core module and comes from core_modules(), not from this lookup.
    for (const char* name : {"nope", "", "FS", "window"}) {
        const Result<Plugin> plugin = plugin_by_name(name);
        ASSERT_FALSE(plugin.ok()) << name;
        EXPECT_EQ(plugin.error().message(), "unknown plug-in \"" + std::string(name) + "\"");
    }
}

}  // namespace
}  // namespace orlavinth::platform::plugins
