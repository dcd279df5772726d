// Which framework and plug-in commands the application's windows may call, and the scopes (allowed URLs and
// paths) the plug-ins apply. One capability (config/capability.json, compiled in), resolved once into a constant
// table. Application commands are not in
// the table: every window may call them. All functions: any thread.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace orlavinth::platform {

// One grant of a command key: the window-label patterns it applies to and its command scope (0: none).
struct AclEntry {
    std::span<const std::string> windows;
    int scope_id = 0;
};

// Whether the capability document resolves: every permission it grants exists. Run at start-up, so a capability
// naming a permission no plug-in has stops the application with that name instead of leaving a window without it.
Result<void> check_capability_text(std::string_view text);
Result<void> check_capability();

// "plugin:<plug-in>|<command>" -> its entries, one per permission that grants it.
using AclTable = std::map<std::string, std::vector<AclEntry>, std::less<>>;
const AclTable& allowed_commands();

// nullopt when `window_label` may call `command`; else the refusal text "Command <key> not allowed by ACL".
// Keys outside "plugin:" are application commands and always allowed. The calls reach this only from the
// front end's own origin (the bridge refuses every other page), which is the capability's local context.
std::optional<std::string> check_plugin_permission(std::string_view window_label, std::string_view command);

enum class PatternKind {
    path,         // `path` entries: "$VAR/rest" globs over absolute file paths
    url_pattern,  // `url` entries matched per URL part ("*://**:*/**")
    url_glob,     // `url` entries matched over the whole URL text ("mailto:*")
};

struct ScopeEntry {
    std::string pattern;
    bool literal_leading_dot = true;  // wildcards skip hidden names unless an entry says otherwise
};

struct Scope {
    PatternKind kind = PatternKind::path;
    std::vector<ScopeEntry> allow;
    std::vector<ScopeEntry> deny;
};

// The command scope with this number (1 and up), or nullptr.
const Scope* command_scope(int id);
// The global scope of a plug-in ("fs", "opener"), or nullptr.
const Scope* global_scope(std::string_view plugin);
// Local files the asset protocol may serve.
const Scope& asset_protocol_scope();
// What a plug-in applies to one call of `command`: the command scopes of the key's entries, then its global scope.
std::vector<const Scope*> scopes_for(std::string_view command);

// The folders that path variables name. An empty folder makes the entries that use it match nothing.
struct ScopeDirs {
    std::filesystem::path home;            // $HOME
    std::filesystem::path config;          // $CONFIG
    std::filesystem::path data;            // $DATA
    std::filesystem::path app_config;      // $APPCONFIG
    std::filesystem::path app_data;        // $APPDATA
    std::filesystem::path app_local_data;  // $APPLOCALDATA
    std::filesystem::path app_cache;       // $APPCACHE
    std::filesystem::path app_log;         // $APPLOG
};
// This user's folders on the desktop (XDG base folders and the application's identifier).
ScopeDirs desktop_scope_dirs();

// A scope allows what one of its allow entries matches and none of its deny entries does.
bool scope_allows_url(const Scope& scope, std::string_view url);
// `path` must be absolute; it is normalised (symbolic links of existing parts resolved, "." and ".." removed)
// before matching, so no spelling of a path reaches outside an entry.
bool scope_allows_path(const Scope& scope, const std::filesystem::path& path, const ScopeDirs& dirs);

// Whether one call of `command` may use `url` / `path`: some scope of the call allows it and none denies it.
bool allowed_url(std::string_view command, std::string_view url);
bool allowed_path(std::string_view command, const std::filesystem::path& path, const ScopeDirs& dirs);
bool allowed_path(std::string_view command, const std::filesystem::path& path);
bool allowed_asset_path(const std::filesystem::path& path, const ScopeDirs& dirs);
bool allowed_asset_path(const std::filesystem::path& path);

}  // namespace orlavinth::platform
