/*
 * Tests of the desktop plug-ins, each called by its page-facing command name through an Invoker
 * and checked on the answer the page gets. Shortcuts, notifications, dialogs and the clipboard run
 * against in-memory fakes, which a test puts in the Invoker's state registry under the interface
 * type before it adds the plug-in. The test keeps a shared pointer to the fake, so it can set the
 * next outcome and then read what the plug-in asked for. Process control takes callbacks instead,
 * and the smaller plug-ins answer from settings and arguments. A refused call is checked by its
 * error text, and often also by the fake's state staying as it was.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/clipboard.hpp"
#include "platform/dialog_prompts.hpp"
#include "platform/global_shortcuts.hpp"
#include "platform/notifications.hpp"
#include "platform/plugins/app_module.hpp"
#include "platform/plugins/clipboard_plugin.hpp"
#include "platform/plugins/deep_link_plugin.hpp"
#include "platform/plugins/dialog_plugin.hpp"
#include "platform/plugins/global_shortcut_plugin.hpp"
#include "platform/plugins/notification_plugin.hpp"
#include "platform/plugins/os_plugin.hpp"
#include "platform/plugins/process_plugin.hpp"
#include "support/invoke.hpp"

namespace orlavinth::platform::plugins {
namespace {

using test::Invoker;

// Keeps handlers in a map keyed by the shortcut's id, so two spellings that parse to the same id
// share one entry. The reserved combination and a duplicate are both refused before the map
// changes.
class FakeShortcuts final : public GlobalShortcuts {
public:
    Result<void> register_shortcut(const Shortcut& s, ShortcutHandler handler) override {
        if (s == taken) return Error("the combination is taken");
        if (handlers.contains(s.id())) return Error(s.text() + " is already registered");
        handlers[s.id()] = std::move(handler);
        return {};
    }
    Result<void> unregister_shortcut(const Shortcut& s) override {
        // erase reports how many entries it removed, so 0 means there was nothing to unregister
        // and becomes an error.
        if (handlers.erase(s.id()) == 0) return Error(s.text() + " is not registered");
        return {};
    }
    bool is_registered(const Shortcut& s) const override { return handlers.contains(s.id()); }
    // Plays one key stroke by running the stored handler twice, first pressed and then released.
    // The text must parse and its shortcut must be registered, because at() throws on an unknown
    // id.
    void press(const std::string& text) {
        const Shortcut s = *parse_shortcut(text);
        handlers.at(s.id())(s, ShortcutState::pressed);
        handlers.at(s.id())(s, ShortcutState::released);
    }
    // Stands for a combination that another program holds: registering it fails although the map
    // has no entry for it.
    Shortcut taken = *parse_shortcut("Alt+F4");
    std::map<std::uint32_t, ShortcutHandler> handlers;
};

TEST(GlobalShortcutPlugin, RegistersAllOrNoneAndTellsThePageOfPressesAndReleases) {
    Invoker h;
    auto shortcuts = std::make_shared<FakeShortcuts>();
    h.states().manage<GlobalShortcuts>(shortcuts);
    h.add_plugin(global_shortcut_plugin());

    // One free and one taken combination go in the same request. The map must be empty afterwards,
    // so the free one may not stay registered once the other is refused.
    const auto refused =
        h.call("plugin:global-shortcut|register", Json{{"shortcuts", {"Ctrl+Shift+K", "Alt+F4"}}, {"handler", 3}});
    EXPECT_EQ(refused.value, "the combination is taken");
    EXPECT_TRUE(shortcuts->handlers.empty());

    ASSERT_TRUE(
        h.call("plugin:global-shortcut|register", Json{{"shortcuts", {"ctrl+shift+k"}}, {"handler", 3}}, "pip").ok);
    // The page registered "ctrl+shift+k" and asks with "Control+Shift+KeyK"; both spellings must
    // lead to the same shortcut.
    EXPECT_EQ(h.call("plugin:global-shortcut|is_registered", Json{{"shortcut", "Control+Shift+KeyK"}}).value, true);
    shortcuts->press("Control+Shift+KeyK");
    const auto events = h.events().payloads(k_shortcut_event);
    ASSERT_EQ(events.size(), 2u);
    // The event carries the spelling the page registered, not the "Control+Shift+KeyK" that
    // press() parsed and passed to the handler.
    EXPECT_EQ(events[0]["shortcut"], "ctrl+shift+k");
    EXPECT_EQ(events[0]["state"], "Pressed");
    EXPECT_EQ(events[1]["state"], "Released");
    EXPECT_EQ(events[0]["handler"], 3);
    // The event names the window that made the registering call, here the third argument of
    // h.call.
    EXPECT_EQ(events[0]["window"], "pip");

    const auto bad = h.call("plugin:global-shortcut|register", Json{{"shortcuts", {"Ctrl+Nope"}}});
    EXPECT_FALSE(bad.ok);
    // rfind with position 0 can only match at the start, so this checks the prefix and leaves the
    // parser's own reason after the colon open. The streamed value shows the full text on failure.
    EXPECT_EQ(bad.value.get<std::string>().rfind("invalid args `shortcuts` for command `register`: invalid shortcut "
                                                 "'Ctrl+Nope': ",
                                                 0),
              0u)
        << bad.value;
}

TEST(GlobalShortcutPlugin, UnregistersOnlyWhatThePagesRegistered) {
    Invoker h;
    auto shortcuts = std::make_shared<FakeShortcuts>();
    h.states().manage<GlobalShortcuts>(shortcuts);
    h.add_plugin(global_shortcut_plugin());
    // The core's dictation hot key, registered without the plug-in.
    ASSERT_TRUE(shortcuts->register_accelerator("Control+Shift+KeyV", [](const Shortcut&, ShortcutState) {}).ok());
    // The shortcut is registered with the system, but not through the plug-in, so the page's
    // request must fail and the core's handler must stay. The spelling differs from the one used
    // above, and the error repeats the page's.
    const auto refused = h.call("plugin:global-shortcut|unregister", Json{{"shortcuts", {"Ctrl+Shift+V"}}});
    EXPECT_EQ(refused.value, "Ctrl+Shift+V was not registered by this application's pages");
    EXPECT_TRUE(shortcuts->is_accelerator_registered("Control+Shift+KeyV"));

    ASSERT_TRUE(h.call("plugin:global-shortcut|register", Json{{"shortcuts", {"F7"}}}).ok);
    ASSERT_TRUE(h.call("plugin:global-shortcut|unregister", Json{{"shortcuts", {"F7"}}}).ok);
    EXPECT_FALSE(shortcuts->is_accelerator_registered("F7"));
}

// Holds the visible notifications in the order they were shown, with at most one for each id.
class FakeNotifier final : public Notifier {
public:
    Result<void> show(const Notification& n) override {
        // Removing the old entry first makes a second show with the same id replace it; without
        // this the list would hold both. The replacement moves to the end.
        close(n.id);
        shown.push_back(n);
        return {};
    }
    void close(int id) override {
        std::erase_if(shown, [id](const Notification& n) { return n.id == id; });
    }
    std::vector<Notification> active() const override { return shown; }
    std::vector<Notification> shown;
};

TEST(NotificationPlugin, ShowsListsAndClosesNotifications) {
    Invoker h;
    auto notes = std::make_shared<FakeNotifier>();
    h.states().manage<Notifier>(notes);
    h.add_plugin(notification_plugin());
    // Adds the plug-in's prefix, so the lines below name just the command. Arguments default to an
    // empty object.
    auto call = [&](const char* command, Json args = Json::object()) {
        return h.call(std::string("plugin:notification|") + command, std::move(args));
    };
    EXPECT_EQ(call("is_permission_granted").value, true);
    EXPECT_EQ(call("request_permission").value, "granted");
    // In these braces a list of name and value pairs becomes a JSON object, while a list such as
    // {4} becomes an array.
    ASSERT_TRUE(call("notify", {{"options", {{"id", 4}, {"title", "Done"}, {"body", "Transcribed"}}}}).ok);
    ASSERT_TRUE(call("notify", {{"options", {{"title", "Second"}}}}).ok);
    ASSERT_EQ(notes->shown.size(), 2u);
    // The second notification came without an id and must be given one other than 4. With an equal
    // id the fake would have replaced the first, leaving one entry instead of two.
    EXPECT_NE(notes->shown[1].id, 4);
    EXPECT_EQ(call("get_active").value[0], Json({{"id", 4}, {"title", "Done"}, {"body", "Transcribed"}}));
    ASSERT_TRUE(call("cancel", {{"notifications", {4}}}).ok);
    EXPECT_EQ(notes->shown.size(), 1u);
    // cancel takes bare ids, whereas remove_active takes objects that carry an id, hence the extra
    // braces.
    ASSERT_TRUE(call("remove_active", {{"notifications", {{{"id", notes->shown[0].id}}}}}).ok);
    EXPECT_TRUE(notes->shown.empty());

    // Each row is one refused call with its whole error text. The first has a body of the wrong
    // type and no title, and must report the type. The last is a command the plug-in knows but
    // cannot carry out, so its text differs from the "not found" answer to an unknown command.
    const struct {
        const char* command;
        Json args;
        const char* error;
    } refused[] = {
        {"notify",
         {{"options", {{"body", 5}}}},
         "invalid args `options` for command `notify`: invalid type: integer `5`, expected a string"},
        {"notify", {{"options", Json::object()}}, "invalid args `options` for command `notify`: missing field `title`"},
        {"notify", Json::object(),
         "invalid args `options` for command `notify`: command notify missing required key options"},
        {"batch",
         {{"notifications", {{{"title", "ok"}}, 7}}},
         "invalid args `notifications` for command `batch`: invalid type: integer `7`, expected struct "
         "NotificationData"},
        {"create_channel", {{"id", "c"}}, "plugin:notification|create_channel is not supported on this platform"},
    };
    for (const auto& r : refused) EXPECT_EQ(call(r.command, r.args).value, r.error) << r.command;
    EXPECT_TRUE(notes->shown.empty());  // the batch with a bad entry showed none
}

// Answers at once: done runs before message or pick_folder returns, with whatever the test stored
// in answer or folder. The options are recorded first, so they can be checked after the call.
class FakePrompts final : public DialogPrompts {
public:
    void message(const MessageOptions& options, std::function<void(bool)> done) override {
        last_message = options;
        done(answer);
    }
    void pick_folder(const FolderDialogOptions& options, DialogDone done) override {
        last_folder_title = options.title;
        done(folder);
    }
    bool answer = true;
    std::optional<std::filesystem::path> folder = std::filesystem::path("/home/u/Watch");
    MessageOptions last_message;
    std::string last_folder_title;
};

// One chosen path serves both opening and saving. It starts empty, which the plug-in must treat as
// a dialog closed without a choice.
class FakeFileDialogs final : public Dialogs {
public:
    void pick_file(const OpenDialogOptions& options, DialogDone done) override {
        filters = options.filters;
        done(chosen);
    }
    void save_file(const SaveDialogOptions& options, DialogDone done) override {
        default_name = options.default_name;
        done(chosen);
    }
    std::optional<std::filesystem::path> chosen;
    std::vector<FileFilter> filters;
    std::string default_name;
};

TEST(DialogPlugin, AnswersWithTheChoiceOrNull) {
    Invoker h;
    auto prompts = std::make_shared<FakePrompts>();
    auto files = std::make_shared<FakeFileDialogs>();
    h.states().manage<DialogPrompts>(prompts);
    h.states().manage<Dialogs>(files);
    h.add_plugin(dialog_plugin());
    auto call = [&](const char* command, Json args) {
        return h.call(std::string("plugin:dialog|") + command, std::move(args));
    };

    // With directory set, the request must go to the prompts' folder picker and not to the file
    // dialogs, which would yield null here because nothing is chosen yet.
    EXPECT_EQ(
        call("open", {{"options", {{"directory", true}, {"multiple", false}, {"title", "Choose a folder to watch"}}}})
            .value,
        "/home/u/Watch");
    EXPECT_EQ(prompts->last_folder_title, "Choose a folder to watch");
    EXPECT_EQ(call("open", {{"options", {{"filters", {{{"name", "Audio"}, {"extensions", {"mp3"}}}}}}}}).value,
              nullptr);
    ASSERT_EQ(files->filters.size(), 1u);
    EXPECT_EQ(files->filters[0].extensions, std::vector<std::string>{"mp3"});
    files->chosen = "/tmp/a.mp3";
    // With multiple set the answer is an array even for a single file; without it, as in the save
    // below, it is a plain string.
    EXPECT_EQ(call("open", {{"options", {{"multiple", true}}}}).value, Json::array({"/tmp/a.mp3"}));
    EXPECT_EQ(call("save", {{"options", {{"defaultPath", "/docs/notes.md"}}}}).value, "/tmp/a.mp3");
    // Only the last part of defaultPath is offered as the name: "/docs/notes.md" gives "notes.md".
    EXPECT_EQ(files->default_name, "notes.md");

    prompts->answer = false;
    // ask and confirm both answer with a boolean and differ in their buttons, yes and no against
    // OK and cancel. The custom label replaces the accepting button's text.
    EXPECT_EQ(call("ask", {{"message", "Delete?"}, {"kind", "warning"}, {"yesButtonLabel", "Delete"}}).value, false);
    EXPECT_EQ(prompts->last_message.buttons, MessageButtons::yes_no);
    EXPECT_EQ(prompts->last_message.kind, MessageKind::warning);
    EXPECT_EQ(prompts->last_message.accept_label, "Delete");
    prompts->answer = true;
    EXPECT_EQ(call("confirm", {{"message", "Go on?"}}).value, true);
    EXPECT_EQ(prompts->last_message.buttons, MessageButtons::ok_cancel);
    // The prompt still answers true here, but message has no choice to report, so the page gets
    // null.
    EXPECT_EQ(call("message", {{"message", "Saved"}, {"title", "Orlavinth"}}).value, nullptr);

    EXPECT_EQ(call("message", {{"message", "x"}, {"kind", "fatal"}}).value,
              "invalid args `kind` for command `message`: unknown variant `fatal`, expected one of `info`, `warning`, "
              "`error`");
    EXPECT_EQ(call("ask", Json::object()).value,
              "invalid args `message` for command `ask`: command ask missing "
              "required key message");
    EXPECT_EQ(call("open", {{"options", {{"directory", "yes"}}}}).value,
              "invalid args `options` for command `open`: invalid type: string \"yes\", expected a boolean");
}

TEST(ProcessPlugin, ExitsWithTheCodeAndRestartsOnlyWhenTheRelaunchIsArranged) {
    Invoker h;
    std::vector<int> exits;
    std::vector<std::vector<std::string>> relaunches;
    bool relaunch_fails = false;
    // The callbacks record instead of ending the test process. A relaunch that fails is not
    // recorded, and its error text must reach the page.
    h.add_plugin(process_plugin(ProcessControl{[&](const AppHandle&, int code) { exits.push_back(code); },
                                               [&](std::vector<std::string> argv) -> Result<void> {
                                                   if (relaunch_fails) return Error("no executable");
                                                   relaunches.push_back(std::move(argv));
                                                   return {};
                                               }}));
    // The arguments are set after the plug-in was added, so restart has to read them when it is
    // called.
    h.args() = {"/opt/orlavinth", "--minimized"};

    EXPECT_TRUE(h.call("plugin:process|exit", Json{{"code", 3}}).ok);
    EXPECT_TRUE(h.call("plugin:process|exit").ok);
    EXPECT_EQ(h.call("plugin:process|exit", Json{{"code", "3"}}).value,
              "invalid args `code` for command `exit`: invalid type: string \"3\", expected i32");
    // The exit without a code counts as 0, and the one with the string "3" never reaches the
    // callback.
    EXPECT_EQ(exits, (std::vector<int>{3, 0}));

    EXPECT_TRUE(h.call("plugin:process|restart").ok);
    EXPECT_EQ(relaunches, (std::vector<std::vector<std::string>>{{"/opt/orlavinth", "--minimized"}}));
    EXPECT_EQ(exits.back(), 0);
    relaunch_fails = true;
    // A failed relaunch must not end the application. The exits so far are 3, 0 and the restart's
    // 0, so the count stays at 3.
    EXPECT_EQ(h.call("plugin:process|restart").value, "cannot restart: no executable");
    EXPECT_EQ(exits.size(), 3u);
}

TEST(SmallPlugins, AnswerFromTheConfigurationArgumentsAndEnvironment) {
    // The encoding after the dot and the modifier after the at sign are dropped and the underscore
    // becomes a hyphen: "de_DE.UTF-8@euro" gives "de-DE". "C" and "POSIX" name no language and
    // give no tag, even with an encoding attached.
    const struct {
        const char* posix;
        std::optional<std::string> tag;
    } locales[] = {{"de_DE.UTF-8@euro", "de-DE"}, {"en_US", "en-US"},      {"fr", "fr"},
                   {"C.UTF-8", std::nullopt},     {"POSIX", std::nullopt}, {"", std::nullopt}};
    for (const auto& l : locales) EXPECT_EQ(language_tag(l.posix), l.tag) << l.posix;

    EXPECT_EQ(deep_links_in(
                  {"/opt/orlavinth", "ORLAVINTH://auth/callback?code=1", "orlavinthx://no", "https://x", "orlavinth:x"},
                  {"orlavinth"}),
              (std::vector<std::string>{"ORLAVINTH://auth/callback?code=1", "orlavinth:x"}));

    const Json settings = Json::parse(R"({"desktop": {"schemes": ["orlavinth"]}, "mobile": []})");
    // Same settings, with and without a link among the arguments: no link gives null rather than
    // an empty array.
    Invoker plain{{.plugins = {deep_link_plugin(settings)}, .args = {"/opt/orlavinth"}}};
    EXPECT_EQ(plain.call("plugin:deep-link|get_current").value, nullptr);
    Invoker linked{{.plugins = {deep_link_plugin(settings)}, .args = {"/opt/orlavinth", "orlavinth://open"}}};
    EXPECT_EQ(linked.call("plugin:deep-link|get_current").value, Json::array({"orlavinth://open"}));

    Invoker app{{.plugins = {app_module()}}};
    EXPECT_EQ(app.call("plugin:app|name").value, "Orlavinth");
    EXPECT_EQ(app.call("plugin:app|version").value, "1.0.0");
    EXPECT_EQ(app.call("plugin:app|identifier").value, "com.orlavinth.app");
    EXPECT_TRUE(app.call("plugin:app|register_listener", Json{{"event", "back-button"}}).ok);
    // An unknown command also answers through value, with the router's text, so the exact string
    // tells it from a plug-in's own error.
    EXPECT_EQ(app.call("plugin:app|default_window_icon").value, "Command plugin:app|default_window_icon not found");

    Invoker os{{.plugins = {os_plugin()}}};
    EXPECT_EQ(os.call("plugin:os|platform").value, "linux");
    EXPECT_EQ(os.call("plugin:os|hostname").value, "Command plugin:os|hostname not found");
}

// Both reading and writing work here, so a page that cannot read is held back by the plug-in and
// not by the clipboard.
class FakeClipboard final : public Clipboard {
public:
    std::optional<std::string> read_text() override { return text; }
    Result<void> write_text(const std::string& t) override {
        text = t;
        return {};
    }
    std::optional<std::string> text;
};

TEST(ClipboardPlugin, WritesTextAndNothingElse) {
    Invoker h;
    auto clipboard = std::make_shared<FakeClipboard>();
    h.states().manage<Clipboard>(clipboard);
    h.add_plugin(clipboard_plugin());
    // The accented letter checks that text beyond ASCII arrives unchanged.
    EXPECT_TRUE(h.call("plugin:clipboard-manager|write_text", Json{{"text", "héllo"}}).ok);
    EXPECT_EQ(clipboard->text, "héllo");
    EXPECT_EQ(h.call("plugin:clipboard-manager|write_text", Json{{"text", 1}}).value,
              "invalid args `text` for command `write_text`: invalid type: integer `1`, expected a string");
    EXPECT_EQ(h.call("plugin:clipboard-manager|read_text").value,
              "Command plugin:clipboard-manager|read_text not found");
    // Neither the refused number nor the unknown read command may touch the text written first.
    EXPECT_EQ(clipboard->text, "héllo");
}

}  // namespace
}  // namespace orlavinth::platform::plugins
