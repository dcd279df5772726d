/*
 * Checks which commands each window may call and which paths and URLs those commands may reach.
 * The first tests compare the allowed-commands table with a key list written out here, then put
 * keys and window labels through check_plugin_permission, where an empty result means allowed and
 * a text is the refusal. Later tests turn to the URL and path scopes behind a key, and the last
 * ones to the matching rules themselves. The path tests each build their folders below a temporary
 * directory of their own.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/permissions.hpp"
#include "platform/scope_match.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::platform {
namespace {

namespace fs = std::filesystem;

const char* const k_windows[] = {"main", "dict", "pip"};

// The allowed keys by plug-in part, as the front end relies on them.
const std::map<std::string, std::string> k_expected_keys = {
    {"app", "bundle_type identifier name register_listener remove_listener version framework_version"},
    {"clipboard-manager", "write_text"},
    {"deep-link", "get_current"},
    {"dialog", "ask confirm message open save"},
    {"event", "emit emit_to listen unlisten"},
    {"fs",
     "copy_file create exists ftruncate mkdir read_dir read_file read_text_file read_text_file_lines "
     "read_text_file_lines_next remove rename scope-app-index scope-app-recursive stat truncate write write_file "
     "write_text_file"},
    {"global-shortcut", "is_registered register unregister"},
    {"http", "fetch fetch_cancel fetch_cancel_body fetch_read_body fetch_send"},
    {"menu",
     "append create_default get insert is_checked is_enabled items new popup prepend remove remove_at "
     "set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu set_as_windows_menu_for_nsapp "
     "set_checked set_enabled set_icon set_text text"},
    {"notification",
     "batch cancel check_permissions create_channel delete_channel get_active get_pending is_permission_granted "
     "list_channels notify permission_state register_action_types register_listener remove_active "
     "request_permission show"},
    {"opener", "open_url reveal_item_in_dir"},
    {"os", "arch locale os_type platform version"},
    {"path", "basename dirname extname is_absolute join normalize resolve resolve_directory"},
    {"process", "exit restart"},
    {"resources", "close"},
    {"store", "clear get get_store has load reset save set"},
    {"tray",
     "get_by_id new remove_by_id set_icon set_icon_as_template set_menu set_show_menu_on_left_click "
     "set_temp_dir_path set_title set_tooltip set_visible"},
    {"updater", "check download download_and_install install"},
    {"webview", "create_webview_window get_all_webviews internal_toggle_devtools print webview_position webview_size"},
    {"window-state", "restore_state save_window_state"},
    {"window",
     "available_monitors close current_monitor cursor_position destroy get_all_windows hide inner_position "
     "inner_size internal_toggle_maximize is_always_on_top is_closable is_decorated is_enabled is_focused "
     "is_fullscreen is_maximizable is_maximized is_minimizable is_minimized is_resizable is_visible maximize "
     "minimize monitor_from_point outer_position outer_size primary_monitor scale_factor set_always_on_top "
     "set_focus set_ignore_cursor_events set_position show start_dragging theme title toggle_maximize unmaximize "
     "unminimize"},
};

// Turns the list above into full keys, so "exit restart" under "process" gives
// "plugin:process|exit" and "plugin:process|restart". Commands are split at white space, so each
// string piece but the last must end in a space; otherwise two names run together into one key,
// such as "plugin:fs|write_filewrite_text_file".
std::set<std::string> expected_keys() {
    std::set<std::string> keys;
    for (const auto& [plugin, commands] : k_expected_keys) {
        std::istringstream in(commands);
        for (std::string c; in >> c;) keys.insert("plugin:" + plugin + "|" + c);
    }
    return keys;
}

std::string refusal(const std::string& key) {
    return "Command " + key + " not allowed by ACL";
}

TEST(Permissions, TheCapabilityResolvesToExactlyTheAllowedKeysAndEntries) {
    const AclTable& table = allowed_commands();
    std::set<std::string> keys;
    size_t entries = 0;
    for (const auto& [key, list] : table) {
        // Keys and entries are counted apart because one key can hold several entries; the totals
        // below, 199 and 172, differ by 27.
        keys.insert(key);
        entries += list.size();
    }
    EXPECT_EQ(keys, expected_keys());
    // The fixed numbers show a change even when the list above and the capability were edited
    // together. A new command alters the list, the 172 and, by the number of permissions granting
    // it, the 199.
    EXPECT_EQ(keys.size(), 172u);
    EXPECT_EQ(entries, 199u);

    // Keys granted by more than one permission carry one entry per permission.
    const std::pair<const char*, size_t> multi[] = {
        {"plugin:path|basename", 2},   {"plugin:window|current_monitor", 2},
        {"plugin:window|show", 1},     {"plugin:app|version", 2},
        {"plugin:dialog|ask", 2},      {"plugin:dialog|confirm", 1},
        {"plugin:fs|mkdir", 3},        {"plugin:fs|exists", 2},
        {"plugin:fs|write_file", 1},   {"plugin:http|fetch", 3},
        {"plugin:http|fetch_send", 2}, {"plugin:notification|notify", 2},
    };
    for (const auto& [key, count] : multi) EXPECT_EQ(table.at(key).size(), count) << key;
}

TEST(Permissions, ACapabilityNamingAnUnknownPermissionOrMalformedFailsTheStartUpCheck) {
    EXPECT_TRUE(check_capability());
    // Each text breaks one rule: an unknown permission with or without a plug-in prefix, a scope
    // entry with neither path nor url, a missing list, and text that is not JSON. The error is
    // compared as a whole, so its wording is fixed here too.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"windows": ["main"], "permissions": ["fs:no-such-set"]})",
         "unknown permission \"fs:no-such-set\" in the capability"},
        {R"({"windows": ["main"], "permissions": ["nothing"]})", "unknown permission \"nothing\" in the capability"},
        {R"({"windows": ["main"], "permissions": [{"identifier": "fs:scope", "allow": [{"glob": "**"}]}]})",
         "an \"allow\" entry of fs:scope names no path or url"},
        {R"({"windows": ["main"]})", "the capability lists no \"windows\" or no \"permissions\""},
        {"[", "the capability is not a JSON object"},
    };
    for (const auto& c : cases) {
        const Result<void> checked = check_capability_text(c.text);
        ASSERT_FALSE(checked) << c.text;
        EXPECT_EQ(checked.error().message(), c.error) << c.text;
    }
    EXPECT_TRUE(check_capability_text(R"({"windows": ["main"], "permissions": ["fs:default", "os:allow-arch"]})"));
}

TEST(Permissions, EveryAllowedKeyIsAllowedFromEachWindow) {
    for (const std::string& key : expected_keys())
        for (const char* window : k_windows) EXPECT_EQ(check_plugin_permission(window, key), std::nullopt) << key;
}

TEST(Permissions, RefusesKeysOutsideTheCapabilityWithTheFrameworkText) {
    // Besides commands without a grant, the list holds near misses of a granted key. "Show" and
    // "show " prove that case and spaces count, and "plugin:window|" and "plugin:" that an
    // incomplete key gets the same refusal as an unknown one.
    const char* const refused[] = {
        "plugin:window|set_size",
        "plugin:window|set_title",
        "plugin:window|set_decorations",
        "plugin:window|set_resizable",
        "plugin:image|new",
        "plugin:app|default_window_icon",
        "plugin:app|app_show",
        "plugin:app|app_hide",
        "plugin:fs|watch",
        "plugin:fs|unwatch",
        "plugin:fs|open",
        "plugin:fs|read",
        "plugin:fs|seek",
        "plugin:fs|lstat",
        "plugin:fs|fstat",
        "plugin:fs|size",
        "plugin:store|delete",
        "plugin:store|keys",
        "plugin:store|values",
        "plugin:store|entries",
        "plugin:store|length",
        "plugin:store|reload",
        "plugin:clipboard-manager|read_text",
        "plugin:clipboard-manager|read_image",
        "plugin:os|hostname",
        "plugin:os|family",
        "plugin:os|exe_extension",
        "plugin:window-state|filename",
        "plugin:no-such-plugin|anything",
        "plugin:window|",
        "plugin:window|Show",
        "plugin:window|show ",
        "plugin:",
    };
    for (const char* key : refused)
        for (const char* window : k_windows) EXPECT_EQ(check_plugin_permission(window, key), refusal(key)) << key;
}

TEST(Permissions, OnlyTheThreeWindowsHoldTheCapability) {
    // Labels must match as a whole: "mainx" only begins with a known label, "Main" differs in
    // case, and "*" is a plain name here, not a pattern. The key is a granted one, so the label
    // alone causes the refusal.
    for (const char* window : {"", "other", "mainx", "Main", "*"})
        EXPECT_EQ(check_plugin_permission(window, "plugin:window|show"), refusal("plugin:window|show")) << window;
}

TEST(Permissions, ApplicationCommandsBypassTheTable) {
    // The check does not ask whether a command exists, nor which window calls it, once the
    // "plugin:" prefix is absent. Plain "plugin" lacks the colon and so counts as an application
    // command.
    for (const char* command : {"get_models_folder", "start_live_transcription", "no_such_command", "plugin"})
        for (const char* window : {"main", "dict", "pip", "other"})
            EXPECT_EQ(check_plugin_permission(window, command), std::nullopt) << command;
}

TEST(Permissions, EachHttpCommandHasItsOwnScopeAllowingAnyUrl) {
    // The order matters: position i must hold the command whose scope has number i + 1, so "fetch"
    // is 1 and "fetch_cancel_body" is 5.
    const char* const commands[] = {"fetch", "fetch_cancel", "fetch_send", "fetch_read_body", "fetch_cancel_body"};
    for (int i = 0; i < 5; ++i) {
        const std::string key = std::string("plugin:http|") + commands[i];
        const auto scopes = scopes_for(key);
        // One scope is expected even for "fetch", whose key carries three entries in the table, so
        // the two counts must not be confused.
        ASSERT_EQ(scopes.size(), 1u) << key;
        EXPECT_EQ(scopes[0], command_scope(i + 1)) << key;
    }
    EXPECT_EQ(command_scope(0), nullptr);
    EXPECT_EQ(command_scope(6), nullptr);

    // Host, port, path, query and user part may vary freely, but the text has to parse as an
    // address with a host. A space in the host or an empty text is refused.
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"http://example.com", true},
        {"https://example.com/a/b?c=d#e", true},
        {"https://EXAMPLE.com:8443/x", true},
        {"http://127.0.0.1:1/", true},
        {"https://[::1]:65535/v1", true},
        {"http://user:pw@host:80/p", true},
        {"not a url", false},
        {"mailto:someone@example.com", false},  // no host part: not what a fetch pattern describes
        {"http://exa mple.com/", false},
        {"", false},
    };
    for (const auto& c : cases)
        for (const char* command : commands)
            EXPECT_EQ(allowed_url(std::string("plugin:http|") + command, c.url), c.allowed) << command << " " << c.url;
    // Other plug-ins have no URL scope.
    EXPECT_FALSE(allowed_url("plugin:fs|read_text_file", "https://example.com/"));
    EXPECT_FALSE(allowed_url("get_models_folder", "https://example.com/"));
}

TEST(Permissions, TheOpenerOpensMailTelAndWebLinksOnly) {
    // The scheme is compared without regard to case, so "MAILTO:" passes as "mailto:" does. An
    // allowed scheme is not enough, though: the row with a line break starts with "https:" and is
    // still refused.
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"mailto:someone@example.com?subject=Crash%20report", true},
        {"tel:+15551234", true},
        {"http://example.com", true},
        {"https://example.com/a?b#c", true},
        {"MAILTO:someone@example.com", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/", false},
        {"orlavinth://auth/callback", false},
        {"https://example.com/\nfile:///x", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(allowed_url("plugin:opener|open_url", c.url), c.allowed) << c.url;
        EXPECT_EQ(allowed_url("plugin:opener|reveal_item_in_dir", c.url), c.allowed) << c.url;
    }
}

// Lays out a folder set below root in the manner of a Linux home directory. It only puts paths
// together; a test that needs a folder on disk creates it. app_local_data equals app_data and
// app_log equals app_config, so an entry for one also reaches the files of the other.
ScopeDirs dirs_in(const fs::path& root) {
    ScopeDirs d;
    d.home = root / "home";
    d.config = d.home / ".config";
    d.data = d.home / ".local/share";
    d.app_config = d.config / "com.orlavinth.app";
    d.app_data = d.data / "com.orlavinth.app";
    d.app_local_data = d.app_data;
    d.app_cache = d.home / ".cache/com.orlavinth.app";
    d.app_log = d.app_config;
    return d;
}

TEST(Permissions, TheFileSystemScopeReachesEveryAbsolutePath) {
    test::TempDir tmp;
    const ScopeDirs dirs = dirs_in(tmp.path());
    fs::create_directories(dirs.home);
    // Needs the folder made just above, since an ofstream does not create missing parents. The
    // stream is a temporary, so the file is closed at the end of this statement.
    std::ofstream(dirs.home / ".hidden") << "x";
    // The path below "/no/such/folder" shows that a file need not exist to be allowed. Hidden
    // names pass as well, unlike under the stricter entries of the next test.
    const fs::path allowed[] = {
        dirs.home / "notes.txt",    dirs.home / ".hidden", dirs.home / ".config/x/.y",
        dirs.app_data / "a/b.json", "/etc/hostname",       "/no/such/folder/file",
    };
    for (const fs::path& p : allowed)
        for (const char* command : {"plugin:fs|read_text_file", "plugin:fs|write_text_file", "plugin:fs|stat"})
            EXPECT_TRUE(allowed_path(command, p, dirs)) << command << " " << p;
    // Relative paths are resolved by the plug-in against a base folder before the scope sees them.
    EXPECT_FALSE(allowed_path("plugin:fs|read_text_file", "notes.txt", dirs));
    EXPECT_FALSE(allowed_path("plugin:fs|read_text_file", "", dirs));
    // Commands of other plug-ins carry no path scope.
    EXPECT_FALSE(allowed_path("plugin:http|fetch", dirs.home / "notes.txt", dirs));

    EXPECT_TRUE(allowed_asset_path(dirs.home / ".local/share/rec.wav", dirs));
    EXPECT_TRUE(allowed_asset_path("/tmp/a b/ü.wav", dirs));
    EXPECT_FALSE(allowed_asset_path("rec.wav", dirs));
}

TEST(Permissions, PathEntriesMatchByVariableWildcardAndHiddenNameRules) {
    test::TempDir tmp;
    const ScopeDirs dirs = dirs_in(tmp.path());
    fs::create_directories(dirs.home / "real");
    fs::create_directories(tmp.path() / "outside");
    fs::create_symlink(dirs.home / "real", dirs.home / "link");
    fs::create_symlink(tmp.path() / "outside", dirs.home / "out");

    const Scope app{PatternKind::path, {{"$APPDATA"}, {"$APPDATA/*"}, {"$APPLOG/*"}}, {}};
    // The false in an entry lifts the rule for hidden names: with it ".bashrc" matches "**", and
    // without it, as in strict below, the same path is refused. The braces after the allow list
    // hold the deny entries.
    const Scope home{PatternKind::path, {{"$HOME/**", false}}, {{"$HOME/secret/**"}}};
    const Scope strict{PatternKind::path, {{"$HOME/**"}}, {}};
    const Scope unknown{PatternKind::path, {{"$NOWHERE/**", false}}, {}};
    const fs::path h = dirs.home;
    // The rows refer to the scopes declared above without copying them, so those must outlive the
    // table. The files named in the rows are not created; for "link/file" and "out/file" only the
    // links and their target folders exist.
    const struct {
        const Scope& scope;
        fs::path path;
        bool allowed;
    } cases[] = {
        {app, dirs.app_data, true},
        {app, dirs.app_data / "history.json", true},
        {app, dirs.app_data / "models/x.bin", false},        // "*" stays within one folder
        {app, dirs.app_data / ".secret", false},             // hidden names need a literal dot
        {app, dirs.app_data / "sub/../history.json", true},  // normalised first
        {app, dirs.app_config / "2024-01-01.log", true},     // $APPLOG is the configuration folder here
        {app, dirs.app_cache / "x", false},
        {home, h / "a.txt", true},
        {home, h / ".bashrc", true},
        {home, h / "a/.b/c", true},
        {home, h, false},                    // "**" names what lies below the folder
        {home, h / "../escape.txt", false},  // ".." cannot climb out of an entry
        {home, h / "secret/key", false},     // deny wins over allow
        {home, h / "link/file", true},       // a link inside the folder resolves inside it
        {home, h / "out/file", false},       // a link out of the folder is followed out
        {strict, h / ".bashrc", false},
        {strict, h / "docs/.git/config", false},
        {strict, h / "docs/readme.md", true},
        {unknown, h / "a.txt", false},
    };
    for (const auto& c : cases) EXPECT_EQ(scope_allows_path(c.scope, c.path, dirs), c.allowed) << c.path;

    // A folder whose name holds wildcard characters is taken literally.
    ScopeDirs odd = dirs;
    odd.home = tmp.path() / "h*";
    const Scope odd_home{PatternKind::path, {{"$HOME/**", false}}, {}};
    EXPECT_TRUE(scope_allows_path(odd_home, odd.home / "a", odd));
    EXPECT_FALSE(scope_allows_path(odd_home, tmp.path() / "hx/a", odd));
}

TEST(ScopeMatch, WildcardsAndUrlParts) {
    // The pattern has to cover the whole text, so "a*c" takes "abbc" but not "abcd". Unlike in
    // path entries, the star also crosses "/"; it may stand for nothing, and "?" is an ordinary
    // character.
    const struct {
        const char* pattern;
        const char* text;
        bool match;
    } wild[] = {
        {"*", "", true},        {"*", "a/b", true},     {"a*c", "abbc", true},    {"a*c", "abcd", false},
        {"main", "main", true}, {"main", "mai", false}, {"*.txt", "a.txt", true}, {"a?c", "abc", false},
    };
    for (const auto& c : wild) EXPECT_EQ(wildcard_match(c.pattern, c.text), c.match) << c.pattern << " " << c.text;

    // The host must match to its end, so a longer name that merely contains or begins with the
    // wanted host fails. A pattern without a path accepts "/anything", and one without a port
    // accepts only the default of its scheme: 443 passes for https, 8443 does not. A star as the
    // port accepts 5000.
    const struct {
        const char* pattern;
        const char* url;
        bool match;
    } urls[] = {
        {"https://*.example.com/api/*", "https://a.example.com/api/v1?x=1", true},
        {"https://*.example.com/api/*", "https://example.com.evil.net/api/v1", false},
        {"https://example.com", "https://example.com:443/anything", true},  // default port counts as none
        {"https://example.com", "https://example.com:8443/", false},
        {"http://127.0.0.1:*/*", "http://127.0.0.1:5000/x", true},
        {"http://127.0.0.1:*/*", "http://127.0.0.1.evil.net:5000/x", false},
    };
    for (const auto& c : urls) EXPECT_EQ(url_pattern_match(c.pattern, c.url), c.match) << c.pattern << " " << c.url;
}

}  // namespace
}  // namespace orlavinth::platform
