/*
 * Decides whether a URL or path falls under a scope pattern by reducing both to comparable pieces
 * and running a small wildcard matcher over them. A URL pattern is split into scheme, host, port
 * and path, and each piece must match the parsed, normalised URL; a URL glob runs over the whole
 * text. Paths are cut into components, so a wildcard cannot cross a slash, and a recursive walk
 * handles "**". Input that cannot be parsed, or a path that is not absolute, gives no match.
 */
#include "platform/scope_match.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "base/ascii_text.hpp"

namespace orlavinth::platform {
namespace {

// '*' runs of any characters, '?' (when enabled) exactly one; iterative with one backtrack point.
bool star_match(std::string_view p, std::string_view t, bool question_mark) {
    // star and resume remember the latest '*' and where in t its run ends. Earlier stars need no
    // second try, which keeps the work within the product of both lengths.
    size_t pi = 0;
    size_t ti = 0;
    size_t star = std::string_view::npos;
    size_t resume = 0;
    while (ti < t.size()) {
        // Tested before the literal comparison, so '*' in a pattern is a wildcard even where the
        // text holds a '*' too.
        if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            resume = ti;
        } else if (pi < p.size() && (p[pi] == t[ti] || (question_mark && p[pi] == '?'))) {
            ++pi;
            ++ti;
        } else if (star != std::string_view::npos) {
            // On a mismatch the latest star takes one more character. "*ab" against "aab" fails at
            // the second 'a', resumes at index 1 and then matches.
            pi = star + 1;
            ti = ++resume;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

// Control characters and spaces never belong in a URL handed to a plug-in.
bool has_controls(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // count as controls.
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f;
    });
}

bool valid_scheme(std::string_view s) {
    if (s.empty() || std::isalpha(static_cast<unsigned char>(s[0])) == 0) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
    });
}

// Expects a lower-case scheme. An unknown one gives an empty port, which leaves the caller's port
// as it is.
std::string_view default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return "80";
    if (scheme == "https" || scheme == "wss") return "443";
    if (scheme == "ftp") return "21";
    return {};
}

// As filled by parse_url: scheme and host in lower case, port empty for none or the default, path
// at least "/".
struct UrlParts {
    std::string scheme, host, port, path;
};

// Splits "host[:port]", keeping an IPv6 literal's brackets with the host.
bool split_host_port(std::string_view authority, std::string& host, std::string& port) {
    size_t colon = std::string_view::npos;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        // Only a colon may follow the bracket: "[::1]:8080" gives host "[::1]" and port "8080",
        // while "[::1]x" is refused.
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return false;
            colon = close + 1;
        }
    } else {
        colon = authority.rfind(':');
    }
    host = std::string(authority.substr(0, colon));
    port = colon == std::string_view::npos ? std::string() : std::string(authority.substr(colon + 1));
    return true;
}

std::optional<UrlParts> parse_url(std::string_view url) {
    if (has_controls(url)) return std::nullopt;
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos || !valid_scheme(url.substr(0, colon))) return std::nullopt;
    if (url.substr(colon + 1, 2) != "//") return std::nullopt;
    UrlParts parts;
    parts.scheme = ascii_lowercase(url.substr(0, colon));
    const std::string_view rest = url.substr(colon + 3);
    const size_t auth_end = std::min(rest.find_first_of("/?#"), rest.size());
    std::string_view authority = rest.substr(0, auth_end);
    // Drops user information up to the last '@', so a name written before it is not compared as
    // the host.
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (!split_host_port(authority, parts.host, parts.port)) return std::nullopt;
    if (!std::all_of(parts.port.begin(), parts.port.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }))
        return std::nullopt;
    parts.host = ascii_lowercase(parts.host);
    if (parts.port == default_port(parts.scheme)) parts.port.clear();
    const std::string_view tail = rest.substr(auth_end);
    parts.path = std::string(tail.substr(0, std::min(tail.find_first_of("?#"), tail.size())));
    if (parts.path.empty()) parts.path = "/";
    return parts;
}

// Literal components come from the base folder and are compared exactly, so a folder really named
// "*" matches only itself.
struct PathComponent {
    std::string text;
    bool literal;
};

bool component_match(const PathComponent& p, const std::string& name, bool literal_leading_dot) {
    if (p.literal) return p.text == name;
    // A pattern that spells out the dot, such as ".*", still reaches hidden names; "*" and "?x" do
    // not.
    if (literal_leading_dot && !name.empty() && name.front() == '.' && (p.text.empty() || p.text.front() != '.'))
        return false;
    return star_match(p.text, name, true);
}

// Matches the pattern from pi on against the components from ti on; both must run out together.
bool components_match(const std::vector<PathComponent>& p, size_t pi, const std::vector<std::string>& t, size_t ti,
                      bool literal_leading_dot) {
    if (pi == p.size()) return ti == t.size();
    if (!p[pi].literal && p[pi].text == "**") {
        // A trailing "**" names what lies below the folder, not the folder itself.
        const size_t first = pi + 1 == p.size() ? ti + 1 : ti;
        // "**" takes the components ti..k-1.
        for (size_t k = ti; k <= t.size(); ++k) {
            // Once "**" would take a hidden component the search ends, because every longer run
            // would contain it too. front() relies on path_components leaving out empty names.
            if (k > ti && literal_leading_dot && t[k - 1].front() == '.') return false;
            if (k >= first && components_match(p, pi + 1, t, k, literal_leading_dot)) return true;
        }
        return false;
    }
    if (ti == t.size() || !component_match(p[pi], t[ti], literal_leading_dot)) return false;
    return components_match(p, pi + 1, t, ti + 1, literal_leading_dot);
}

// Leaves out the root and the empty component after a trailing slash, so "/a/" and "/a" give the
// same list.
std::vector<std::string> path_components(const std::filesystem::path& path) {
    std::vector<std::string> out;
    for (const auto& c : path.relative_path())
        if (!c.empty()) out.push_back(c.string());
    return out;
}

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view text) {
    return star_match(pattern, text, false);
}

bool url_pattern_match(std::string_view pattern, std::string_view url) {
    const auto parts = parse_url(url);
    if (!parts) return false;
    const size_t sep = pattern.find("://");
    if (sep == std::string_view::npos) return false;
    const std::string_view rest = pattern.substr(sep + 3);
    const size_t slash = std::min(rest.find('/'), rest.size());
    std::string host;
    std::string port;
    if (!split_host_port(rest.substr(0, slash), host, port)) return false;
    const std::string_view path = slash < rest.size() ? rest.substr(slash) : std::string_view("*");
    return wildcard_match(ascii_lowercase(pattern.substr(0, sep)), parts->scheme) &&
           wildcard_match(ascii_lowercase(host), parts->host) && wildcard_match(port, parts->port) &&
           wildcard_match(path, parts->path);
}

bool url_glob_match(std::string_view pattern, std::string_view url) {
    if (has_controls(url)) return false;
    // Only the scheme of the text is lower-cased; the rest keeps its case, and text without a
    // valid scheme is compared as it stands.
    std::string normalised(url);
    if (const size_t colon = url.find(':'); colon != std::string_view::npos && valid_scheme(url.substr(0, colon)))
        normalised = ascii_lowercase(url.substr(0, colon)) + std::string(url.substr(colon));
    return wildcard_match(pattern, normalised);
}

bool path_glob_match(const std::filesystem::path& base, std::string_view rest, const std::filesystem::path& path,
                     bool literal_leading_dot) {
    if (!path.is_absolute() || (!base.empty() && !base.is_absolute())) return false;
    std::vector<PathComponent> pattern;
    for (std::string& c : path_components(base)) pattern.push_back({std::move(c), true});
    while (!rest.empty()) {
        const size_t slash = std::min(rest.find('/'), rest.size());
        if (slash > 0) pattern.push_back({std::string(rest.substr(0, slash)), false});
        rest.remove_prefix(std::min(slash + 1, rest.size()));
    }
    return components_match(pattern, 0, path_components(path), 0, literal_leading_dot);
}

}  // namespace orlavinth::platform
