/*
 * Gets the authorization code out of a callback address: code_from_callback trims the text,
 * absolute_url_query checks scheme and authority and hands back the raw query, and form_pairs
 * splits and decodes that query. The helpers in the unnamed namespace judge one piece of the
 * address each. No state is kept between calls. Escapes are decoded after the splitting, so an
 * escaped "&" or "=" stays inside its name or value.
 */
#include "accounts/callback_url.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "base/text_trim.hpp"
#include "base/utf8_text.hpp"

namespace orlavinth::accounts {
namespace {

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The comparison is exact, so the scheme must already be in lower case; absolute_url_query lowers
// it before the call.
bool is_special(std::string_view scheme) {
    static constexpr std::array<std::string_view, 6> special{"ftp", "file", "http", "https", "ws", "wss"};
    return std::find(special.begin(), special.end(), scheme) != special.end();
}

// A port is empty or decimal digits up to 65535.
bool valid_port(std::string_view port) {
    if (port.empty()) return true;
    if (!std::all_of(port.begin(), port.end(), is_digit)) return false;
    // Without its leading zeros a port can be judged by length and then by text order: "00080"
    // becomes "80" and passes, "65536" has five digits but sorts after "65535" and fails. For a
    // port of zeros alone find_first_not_of finds nothing, and the min turns that into an empty
    // view where substr would otherwise throw.
    const std::string_view significant = port.substr(std::min(port.find_first_not_of('0'), port.size()));
    return significant.size() < 5 || (significant.size() == 5 && significant <= "65535");
}

bool valid_ipv6(std::string_view inside) {
    if (inside.empty()) return false;
    return std::all_of(inside.begin(), inside.end(), [](char c) {
        return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
    });
}

// Dotted numbers: a host whose last part is a number must be a valid address.
bool valid_ipv4_if_numeric(std::string_view host) {
    std::string_view last = host;
    if (!last.empty() && last.back() == '.') last.remove_suffix(1);
    last = last.substr(last.rfind('.') == std::string_view::npos ? 0 : last.rfind('.') + 1);
    if (last.empty() || !std::all_of(last.begin(), last.end(), is_digit)) return true;
    int parts = 0;
    std::size_t i = 0;
    std::string_view rest = host;
    if (!rest.empty() && rest.back() == '.') rest.remove_suffix(1);
    while (i <= rest.size()) {
        const std::size_t dot = std::min(rest.find('.', i), rest.size());
        const std::string_view part = rest.substr(i, dot - i);
        // The length test comes before the conversion, so atoi sees at most three digits and
        // cannot overflow.
        if (part.empty() || !std::all_of(part.begin(), part.end(), is_digit) || part.size() > 3 ||
            std::atoi(std::string(part).c_str()) > 255)
            return false;
        ++parts;
        i = dot + 1;
    }
    return parts == 4;
}

bool valid_host(std::string_view host, bool special) {
    // An opening bracket must have its closing one, which is tested first: for a lone "[" the
    // length passed to substr would wrap around.
    if (host.starts_with('[')) return host.ends_with(']') && valid_ipv6(host.substr(1, host.size() - 2));
    if (special && host.empty()) return false;
    // Code points a host may not hold; a domain of a special scheme may hold neither "%" nor controls.
    static constexpr std::string_view forbidden{" #/:<>?@[\\]^|", 13};
    for (const char c : host) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0 || forbidden.find(c) != std::string_view::npos) return false;
        if (special && (byte < 0x20 || byte == 0x7F || c == '%')) return false;
    }
    return !special || valid_ipv4_if_numeric(host);
}

// Userinfo, host and port of an authority; whether they parse.
bool valid_authority(std::string_view authority, bool special) {
    // The last "@" ends the userinfo, so one inside a user name or password does not cut the host
    // short.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    std::string_view port;
    const std::size_t bracket = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    // A colon inside brackets belongs to the address and not to a port: "[::1]" is all host,
    // whereas "[::1]:8080" splits at the colon after the bracket.
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    return valid_port(port) && valid_host(host, special);
}

// Gives -1 for a character that is not a hexadecimal digit, which form_decode uses to recognise a
// broken escape.
int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string form_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    // The repair waits until the whole text is decoded, because one character may be spread over
    // several escapes: "%C3%A9" is two bytes but a single letter.
    return lossy_utf8(out);
}

}  // namespace

std::optional<std::string> absolute_url_query(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    std::string url;
    std::copy_if(text.begin(), text.end(), std::back_inserter(url),
                 [](char c) { return c != '\t' && c != '\n' && c != '\r'; });

    const std::size_t colon = url.find(':');
    // A scheme needs at least one character before the colon and must begin with a letter, so
    // relative addresses are turned down here.
    if (colon == std::string::npos || colon == 0 || !is_alpha(url[0])) return std::nullopt;
    const bool scheme_ok = std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
    });
    if (!scheme_ok) return std::nullopt;
    const std::string scheme = ascii_lower(std::string_view(url).substr(0, colon));
    const bool special = is_special(scheme);
    std::string_view rest = std::string_view(url).substr(colon + 1);

    // The query begins at the first "?" and ends at the fragment; what stands before it is the authority and path.
    const std::size_t hash = rest.find('#');
    // The fragment is cut off before the "?" is looked for, so a "?" behind a "#" does not start a
    // query. When either mark is absent, find gives npos and substr keeps everything.
    const std::string_view before_fragment = rest.substr(0, hash);
    const std::size_t question = before_fragment.find('?');
    const std::string_view head = before_fragment.substr(0, question);
    const std::string query =
        question == std::string_view::npos ? std::string() : std::string(before_fragment.substr(question + 1));

    if (scheme == "file") return query;
    if (special) {
        // Any run of slashes (either kind) leads to the authority.
        std::string_view authority = head.substr(std::min(head.find_first_not_of("/\\"), head.size()));
        authority = authority.substr(0, authority.find_first_of("/\\"));
        if (!valid_authority(authority, true)) return std::nullopt;
    } else if (head.starts_with("//")) {
        std::string_view authority = head.substr(2);
        authority = authority.substr(0, authority.find('/'));
        if (!valid_authority(authority, false)) return std::nullopt;
    }
    return query;
}

std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    // The end index is capped at the size, so the last piece moves start one past the end and
    // stops the loop. "a=1&&b" gives ("a", "1") and ("b", "").
    while (start <= query.size()) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view piece = query.substr(start, end - start);
        if (!piece.empty()) {
            const std::size_t eq = piece.find('=');
            const std::string_view name = piece.substr(0, eq);
            const std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
            pairs.emplace_back(form_decode(name), form_decode(value));
        }
        start = end + 1;
    }
    return pairs;
}

Result<std::string> code_from_callback(std::string_view callback_url) {
    const auto query = absolute_url_query(trim_white_space(callback_url));
    if (!query) return Error("Malformed sign-in callback.");
    const auto pairs = form_pairs(*query);
    // The whole query is searched for an error before any code is accepted, so an error wins even
    // when it stands after the code. Of repeated names the first counts.
    for (const auto& [name, value] : pairs)
        if (name == "error_description") return Error(value);
    for (const auto& [name, value] : pairs)
        if (name == "code") return value;
    return Error("Sign-in callback did not include an authorization code.");
}

}  // namespace orlavinth::accounts
