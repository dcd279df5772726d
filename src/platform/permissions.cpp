/*
 * Turns the capability text into a lookup table once, then answers whether a window may call a
 * plug-in command and which URLs and paths that call may use. Each parsed grant is looked up among
 * the permissions the plug-ins declare and becomes table entries, numbered command scopes or part
 * of a plug-in's global scope. The result is built on first use and only read afterwards, so
 * callers on different threads share it without a lock. Call check_capability first: it returns an
 * error where the queries would abort the process.
 */
#include "platform/permissions.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "base/json.hpp"
#include "platform/app_config.hpp"
#include "platform/plugin_commands.hpp"
#include "platform/plugins/plugin_table.hpp"
#include "platform/scope_match.hpp"

namespace orlavinth::platform {
namespace fs = std::filesystem;
namespace {

// A permission of a plug-in or core module: the commands it allows and what it adds to the global scope.
// Identifiers of the form "<plug-in>:allow-<command>" need no definition: they allow that one command.
struct PermissionDef {
    std::string id;
    std::vector<std::string> commands;
    // Joins the plug-in's global scope when the permission is granted, whether or not it also
    // allows commands.
    std::vector<ScopeEntry> global_allow;
};

// What the plug-ins and core modules declare: their permission sets, and their tables by permission prefix
// ("fs", "core:window").
struct Declared {
    std::vector<PermissionDef> defs;
    std::map<std::string, std::shared_ptr<const PluginCommands>, std::less<>> tables;
};

// Adds `<prefix>:default`, one definition per permission set, and the command table. A plug-in
// without commands adds nothing, so a capability naming a permission of it fails to resolve.
void declare(Declared& out, const Plugin& plugin, std::string prefix) {
    if (!plugin.commands) return;
    const PluginCommands& c = *plugin.commands;
    PermissionDef defaults{prefix + ":default", {}, c.permissions.default_scope};
    for (const auto& entry : c.table.entries())
        if (entry->default_permission) defaults.commands.push_back(entry->name);
    // Markers are listed as commands: each gets a table key of its own, and a default made only of
    // markers still counts as having commands, so a grant's allow list becomes command scopes.
    defaults.commands.insert(defaults.commands.end(), c.permissions.default_markers.begin(),
                             c.permissions.default_markers.end());
    if (!defaults.commands.empty() || !defaults.global_allow.empty()) out.defs.push_back(std::move(defaults));
    for (const PermissionSet& set : c.permissions.sets)
        out.defs.push_back({prefix + ":" + set.name, set.commands, set.scope});
    out.tables.emplace(std::move(prefix), plugin.commands);
}

const Declared& declared() {
    // Built on the first call and kept; initialising a function-local static is thread-safe, which
    // callers on several threads rely on.
    static const Declared d = [] {
        Declared out;
        const plugins::PluginCatalogue catalogue = plugins::plugin_catalogue();
        for (const Plugin& p : catalogue.core) declare(out, p, "core:" + p.name);
        for (const Plugin& p : catalogue.plugins) declare(out, p, p.name);
        return out;
    }();
    return d;
}

// A permission the capability grants, with the scope it carries: a command scope on each of the permission's
// commands, or, for a permission without commands, a part of the plug-in's global scope.
struct Grant {
    std::string id;
    std::vector<ScopeEntry> allow;
};

// The capability: the window-label patterns that hold it and its grants, in the order the framework resolves
// them.
struct Capability {
    std::vector<std::string> windows;
    std::vector<Grant> grants;
};

// A grant is a permission identifier, or an object naming one with the paths or URLs it allows:
// {"identifier": "fs:scope", "allow": [{"path": "$HOME/**"}], "requireLiteralLeadingDot": false}.
Result<Grant> parse_grant(const Json& item) {
    if (item.is_string()) return Grant{item.get<std::string>(), {}};
    if (!item.is_object() || !item.contains("identifier") || !item["identifier"].is_string())
        return Error("a permission is an identifier or an object with an \"identifier\"");
    Grant grant{item["identifier"].get<std::string>(), {}};
    // A missing flag means true, and the one flag covers all `allow` entries of this grant.
    const Json& literal_dot = item.value("requireLiteralLeadingDot", Json(true));
    if (!literal_dot.is_boolean()) return Error("\"requireLiteralLeadingDot\" of " + grant.id + " is not a boolean");
    const Json& allow = item.value("allow", Json::array());
    if (!allow.is_array()) return Error("\"allow\" of " + grant.id + " is not a list");
    for (const Json& entry : allow) {
        const Json* pattern = nullptr;
        // The later key wins: an entry holding both strings is read by its url.
        for (const char* key : {"path", "url"})
            if (entry.is_object() && entry.contains(key) && entry[key].is_string()) pattern = &entry[key];
        if (pattern == nullptr) return Error("an \"allow\" entry of " + grant.id + " names no path or url");
        grant.allow.push_back({pattern->get<std::string>(), literal_dot.get<bool>()});
    }
    return grant;
}

Result<Capability> parse_capability(std::string_view text) {
    const Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return Error("the capability is not a JSON object");
    Capability capability;
    // An absent list reads as null, which is not an array, so leaving one out is an error while an
    // empty list is accepted.
    const Json& windows = doc.value("windows", Json());
    const Json& permissions = doc.value("permissions", Json());
    if (!windows.is_array() || !permissions.is_array())
        return Error(R"(the capability lists no "windows" or no "permissions")");
    for (const Json& w : windows) {
        if (!w.is_string()) return Error("a window of the capability is not a label");
        capability.windows.push_back(w.get<std::string>());
    }
    for (const Json& item : permissions) capability.grants.push_back(ORL_TRY(parse_grant(item)));
    return capability;
}

// The plug-in alone decides how its patterns are read, so all scopes of one plug-in share a kind
// and can be merged.
PatternKind pattern_kind(std::string_view plugin) {
    if (plugin == "http") return PatternKind::url_pattern;
    if (plugin == "opener") return PatternKind::url_glob;
    return PatternKind::path;
}

struct Resolved {
    std::vector<std::string> windows;  // the entries' window patterns point here
    AclTable table;
    std::vector<Scope> command_scopes;  // number n at index n - 1
    std::map<std::string, Scope, std::less<>> global_scopes;
};

// Finds the definition of a granted identifier. Declared definitions come first, so a set that a
// plug-in itself names `allow-...` wins over the single-command form derived below.
Result<PermissionDef> lookup(std::string_view id) {
    const Declared& d = declared();
    for (const PermissionDef& def : d.defs)
        if (def.id == id) return def;
    const Error unknown("unknown permission \"" + std::string(id) + "\" in the capability");
    // The last colon splits it, since core identifiers have two: `core:window:allow-set-focus`
    // belongs to the table `core:window`.
    const size_t colon = id.rfind(':');
    if (colon == std::string_view::npos || !id.substr(colon + 1).starts_with("allow-")) return unknown;
    // The per-command permission of a command the plug-in has: "core:window:allow-set-focus" allows "set_focus".
    const auto table = d.tables.find(id.substr(0, colon));
    if (table == d.tables.end()) return unknown;
    std::string command(id.substr(colon + 1 + 6));
    for (char& c : command)
        if (c == '-') c = '_';
    if (!table->second->table.find(command)) return unknown;
    return PermissionDef{std::string(id), {std::move(command)}, {}};
}

// "core:window:default" -> "window", "fs:scope" -> "fs".
std::string_view plugin_part(std::string_view id) {
    if (id.starts_with("core:")) id.remove_prefix(5);
    return id.substr(0, id.find(':'));
}

// Builds the table from the text, stopping at the first grant that fails. If the first grant
// covers two commands and allows one path, those commands get scope numbers 1 and 2, each scope
// with its own copy of the list.
Result<std::unique_ptr<Resolved>> resolve_capability(std::string_view text) {
    Capability capability = ORL_TRY(parse_capability(text));
    auto r = std::make_unique<Resolved>();
    // Must precede the loop: each AclEntry holds a span over this vector, so growing it later
    // could leave the entries dangling.
    r->windows = std::move(capability.windows);
    for (const Grant& grant : capability.grants) {
        const PermissionDef def = ORL_TRY(lookup(grant.id));
        const std::string_view plugin = plugin_part(grant.id);
        const PatternKind kind = pattern_kind(plugin);
        for (const std::string& command : def.commands) {
            AclEntry entry{r->windows, 0};
            if (!grant.allow.empty()) {
                r->command_scopes.push_back(Scope{kind, grant.allow, {}});
                // The size after the push is the new scope's number: the first is 1, which leaves
                // 0 for none.
                entry.scope_id = static_cast<int>(r->command_scopes.size());
            }
            std::string key = "plugin:" + std::string(plugin) + "|" + command;
            r->table[std::move(key)].push_back(entry);
        }
        std::vector<ScopeEntry> global = def.global_allow;
        // Only a permission without commands passes its allow list to the global scope; otherwise
        // the list already went to the commands above.
        if (def.commands.empty()) global.insert(global.end(), grant.allow.begin(), grant.allow.end());
        if (global.empty()) continue;
        auto [it, added] = r->global_scopes.try_emplace(std::string(plugin), Scope{kind, {}, {}});
        it->second.allow.insert(it->second.allow.end(), global.begin(), global.end());
    }
    return r;
}

// Start-up checked the compiled-in capability (check_capability), so it resolves here.
const Resolved& resolved() {
    // The pointer gives Resolved one address until the process ends, so the spans and Scope
    // pointers handed out stay valid.
    static const std::unique_ptr<Resolved> r = [] {
        auto resolved = resolve_capability(builtin_capability_text());
        if (!resolved) {
            std::fprintf(stderr, "%s\n", resolved.error().message().c_str());
            std::abort();
        }
        return std::move(resolved).value();
    }();
    return *r;
}

const fs::path* variable_dir(std::string_view name, const ScopeDirs& dirs) {
    if (name == "HOME") return &dirs.home;
    if (name == "CONFIG") return &dirs.config;
    if (name == "DATA") return &dirs.data;
    if (name == "APPCONFIG") return &dirs.app_config;
    if (name == "APPDATA") return &dirs.app_data;
    if (name == "APPLOCALDATA") return &dirs.app_local_data;
    if (name == "APPCACHE") return &dirs.app_cache;
    if (name == "APPLOG") return &dirs.app_log;
    return nullptr;
}

fs::path normalised(const fs::path& path) {
    std::error_code ec;
    fs::path out = fs::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : out;
}

bool path_entry_matches(const ScopeEntry& entry, const fs::path& path, const ScopeDirs& dirs) {
    std::string_view rest = entry.pattern;
    if (!rest.starts_with('$')) {
        while (rest.starts_with('/')) rest.remove_prefix(1);
        return path_glob_match({}, rest, path, entry.literal_leading_dot);
    }
    const size_t slash = std::min(rest.find('/'), rest.size());
    const fs::path* dir = variable_dir(rest.substr(1, slash - 1), dirs);
    if (dir == nullptr || dir->empty() || !dir->is_absolute()) return false;
    rest.remove_prefix(std::min(slash + 1, rest.size()));
    // The folder as named and as it really is: a path given through either spelling is matched.
    const fs::path named = dir->lexically_normal();
    if (path_glob_match(named, rest, path, entry.literal_leading_dot)) return true;
    // `path` normally has its links resolved already. If `/home/u` links to `/data/u`, the file
    // `/home/u/a` arrives as `/data/u/a` and matches only through the real folder.
    const fs::path real = normalised(*dir);
    return real != named && path_glob_match(real, rest, path, entry.literal_leading_dot);
}

bool url_entry_matches(PatternKind kind, const ScopeEntry& entry, std::string_view url) {
    if (kind == PatternKind::url_pattern) return url_pattern_match(entry.pattern, url);
    if (kind == PatternKind::url_glob) return url_glob_match(entry.pattern, url);
    return false;
}

// Allowed when some scope allows and none denies.
template <typename Matches>
bool scopes_allow(const std::vector<const Scope*>& scopes, Matches matches) {
    // No scopes at all means refusal. The loop runs on after a match, since a later scope may
    // still deny.
    bool allowed = false;
    for (const Scope* scope : scopes) {
        for (const ScopeEntry& e : scope->deny)
            if (matches(*scope, e)) return false;
        for (const ScopeEntry& e : scope->allow)
            if (!allowed && matches(*scope, e)) allowed = true;
    }
    return allowed;
}

bool path_scopes_allow(const std::vector<const Scope*>& scopes, const fs::path& path, const ScopeDirs& dirs) {
    if (!path.is_absolute()) return false;
    const fs::path target = normalised(path);
    return scopes_allow(scopes, [&](const Scope& s, const ScopeEntry& e) {
        // URL scopes are passed over, so they neither allow nor deny a path.
        return s.kind == PatternKind::path && path_entry_matches(e, target, dirs);
    });
}

}  // namespace

// Resolves the whole document and drops the result, so the check and the real table come from the
// same code.
Result<void> check_capability_text(std::string_view text) {
    ORL_TRY(resolve_capability(text));
    return {};
}

Result<void> check_capability() {
    return check_capability_text(builtin_capability_text());
}

const AclTable& allowed_commands() {
    return resolved().table;
}

// A match on one entry's pattern is enough; a key absent from the table is refused just like one
// granted to other windows only.
std::optional<std::string> check_plugin_permission(std::string_view window_label, std::string_view command) {
    if (!command.starts_with("plugin:")) return std::nullopt;
    const auto& table = resolved().table;
    if (const auto it = table.find(command); it != table.end())
        for (const AclEntry& entry : it->second)
            for (std::string_view pattern : entry.windows)
                if (wildcard_match(pattern, window_label)) return std::nullopt;
    return "Command " + std::string(command) + " not allowed by ACL";
}

const Scope* command_scope(int id) {
    const auto& scopes = resolved().command_scopes;
    // Rejects 0, the number of an entry without a scope, before it could become index -1.
    if (id < 1 || static_cast<size_t>(id) > scopes.size()) return nullptr;
    return &scopes[static_cast<size_t>(id - 1)];
}

const Scope* global_scope(std::string_view plugin) {
    const auto& scopes = resolved().global_scopes;
    const auto it = scopes.find(plugin);
    return it == scopes.end() ? nullptr : &it->second;
}

const Scope& asset_protocol_scope() {
    // The false lets `**` cover hidden names as well.
    static const Scope scope{PatternKind::path, {{"**", false}}, {}};
    return scope;
}

// Each entry carries the capability's one window list, so no label is needed to pick among them.
// Entries without a scope add nothing, and an empty result makes allowed_url and allowed_path
// refuse.
std::vector<const Scope*> scopes_for(std::string_view command) {
    std::vector<const Scope*> out;
    if (!command.starts_with("plugin:")) return out;
    const auto& table = resolved().table;
    if (const auto it = table.find(command); it != table.end())
        for (const AclEntry& entry : it->second)
            if (const Scope* s = command_scope(entry.scope_id)) out.push_back(s);
    const std::string_view rest = command.substr(7);
    if (const Scope* s = global_scope(rest.substr(0, rest.find('|')))) out.push_back(s);
    return out;
}

bool scope_allows_url(const Scope& scope, std::string_view url) {
    return scopes_allow({&scope},
                        [&](const Scope& s, const ScopeEntry& e) { return url_entry_matches(s.kind, e, url); });
}

bool scope_allows_path(const Scope& scope, const fs::path& path, const ScopeDirs& dirs) {
    return path_scopes_allow({&scope}, path, dirs);
}

// Command scopes and the global scope are judged together: a URL missing from the command's own
// scope still passes if the plug-in's global scope allows it.
bool allowed_url(std::string_view command, std::string_view url) {
    return scopes_allow(scopes_for(command),
                        [&](const Scope& s, const ScopeEntry& e) { return url_entry_matches(s.kind, e, url); });
}

bool allowed_path(std::string_view command, const fs::path& path, const ScopeDirs& dirs) {
    return path_scopes_allow(scopes_for(command), path, dirs);
}

bool allowed_path(std::string_view command, const fs::path& path) {
    return allowed_path(command, path, desktop_scope_dirs());
}

// Relative paths are refused here too, since the shared check demands an absolute one.
bool allowed_asset_path(const fs::path& path, const ScopeDirs& dirs) {
    return path_scopes_allow({&asset_protocol_scope()}, path, dirs);
}

bool allowed_asset_path(const fs::path& path) {
    return allowed_asset_path(path, desktop_scope_dirs());
}

}  // namespace orlavinth::platform
