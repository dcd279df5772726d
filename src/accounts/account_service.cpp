/*
 * Sends JSON requests to the sign-in service and turns each answer into tokens, a plain success or
 * a readable error. The address and key come from the settings; a request is then checked, posted
 * and judged by its status. Transport keeps two failures apart: no response at all, and a response
 * whose body was lost. Only the second goes on to the status check, so an error status is still
 * reported when its body is missing.
 */
#include "accounts/account_service.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

#include <fmt/core.h>

#include "app_env/settings.hpp"
#include "base/http_client.hpp"
#include "base/strict_json.hpp"
#include "base/utf8_text.hpp"

namespace orlavinth::accounts {
namespace {

// Starts the message when no response head arrived or the request was refused before sending; the
// next prefix is for a success status whose body is lost or unreadable.
constexpr std::string_view k_unreachable = "Could not reach the sign-in service: ";
constexpr std::string_view k_unexpected = "Unexpected sign-in response: ";

// The environment's value when it is set and UTF-8, else the built-in default.
std::string unicode_setting(std::string_view name) {
    const std::string key(name);
    if (const char* v = std::getenv(key.c_str()); v != nullptr && is_valid_utf8(v)) return v;
    return app_env::builtin_setting(name);
}

// Independent of the locale, unlike std::tolower; bytes outside A to Z stay as they are.
char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

// Expects the host without its port, and an IPv6 address still in its brackets. No name is looked
// up: apart from localhost, only literal addresses count.
bool is_loopback_host(std::string_view host) {
    host = lower(host) == "localhost" ? std::string_view("127.0.0.1") : host;
    if (host == "[::1]") return true;
    // 127.0.0.0/8 written as four decimal parts.
    if (!host.starts_with("127.")) return false;
    int parts = 0;
    std::size_t i = 0;
    while (i <= host.size()) {
        const std::size_t dot = std::min(host.find('.', i), host.size());
        const std::string_view part = host.substr(i, dot - i);
        // The digit test refuses host names that merely begin with 127., and the limit of three
        // characters keeps atoi in range.
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string_view::npos ||
            std::atoi(std::string(part).c_str()) > 255)
            return false;
        ++parts;
        i = dot + 1;
    }
    // Short forms such as 127.1 are refused, having only two parts.
    return parts == 4;
}

// Plain http only to this machine: a token sent in clear text to anywhere else could be read on the way.
Result<void> check_scheme(std::string_view url) {
    const std::size_t colon = url.find("://");
    // Schemes compare without case, so HTTP is held to the rule too. Other schemes, and text
    // without "://", pass this check.
    if (colon == std::string_view::npos || lower(url.substr(0, colon)) != "http") return {};
    std::string_view authority = url.substr(colon + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // User information before the last @ is not the host. Left in place, a user name of localhost
    // would make a remote host look local.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    if (host.starts_with('[')) {
        // An IPv6 address holds colons itself, so it is cut after its bracket and not at the first
        // colon: [::1]:8000 gives [::1]. Without a closing bracket the whole text stays and fails
        // the loopback test.
        host = host.substr(0, host.find(']') == std::string_view::npos ? host.size() : host.find(']') + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    if (is_loopback_host(host)) return {};
    return Error("plain http is allowed only for a loopback address")
        .context(fmt::format("builder error for url ({})", url));
}

// Header values may hold tabs and any byte but the other controls: a line break would start a header of its own.
Result<void> check_header_value(std::string_view url, std::string_view value) {
    const bool allowed = std::all_of(value.begin(), value.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up are negative and would fail the comparison with
        // 0x20.
        const auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 0x20 && byte != 0x7F);
    });
    if (allowed) return {};
    return Error("the publishable key is not a valid header value")
        .context(fmt::format("builder error for url ({})", url));
}

// What came back: the status, and the body unless reading it failed.
struct Reply {
    int status = 0;
    std::string body;
    // Set only when the head arrived and the body did not; the status is valid then and the body
    // empty.
    std::optional<Error> body_failure;
};

// Fails only when there is no status to report: the request was refused here, or no response head
// came. An HTTP error status is a successful Reply, left to the callers to judge.
Result<Reply> post(const AuthConfig& config, const std::string& url, const RequestBody& body) {
    auto allowed = check_scheme(url);
    if (allowed) allowed = check_header_value(url, config.anon_key);
    if (!allowed) {
        Error refused = std::move(allowed).error();
        // Copied into a string before the move below, because the error is handed over there.
        const std::string outer = std::string(k_unreachable) + refused.message();
        return std::move(refused).context(outer);
    }
    http::Request request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"apikey", config.anon_key},
                       {"authorization", "Bearer " + config.anon_key},
                       {"content-type", "application/json"}};
    // Invalid UTF-8 in a value becomes the replacement character; with the default handler dump
    // would throw.
    request.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

    // Shared with the callback, so the status noted there can still be read here after send has
    // failed.
    auto head = std::make_shared<std::optional<int>>();
    http::Options options;
    options.on_response_head = [head](const http::Response& h) {
        *head = h.status;
        return true;
    };
    // Followed one hop at a time, so that each target is held to the same rule and the key goes to its origin only.
    options.check_redirect = [](std::string_view target) { return check_scheme(target); };
    // A new client per request: no connection is shared between requests.
    const http::Client client;
    auto response = client.send(request, options);
    if (response) return Reply{response->status, std::move(response->body), std::nullopt};
    // No status was noted, so the failure came before any response head.
    if (!head->has_value()) {
        Error failure = std::move(response).error();
        const std::string outer = std::string(k_unreachable) + failure.message();
        return std::move(failure).context(outer);
    }
    // The head arrived; the body did not.
    return Reply{**head, {}, std::move(response).error()};
}

// Tried in order: body received, strict JSON, expected fields. Each failure gets the same prefix,
// and the callers have already ruled out error statuses.
Result<TokenResponse> read_token_response(const Reply& reply) {
    if (reply.body_failure) return Error(std::string(k_unexpected) + reply.body_failure->message());
    auto parsed = parse_strict_json(reply.body);
    if (!parsed) return Error(std::string(k_unexpected) + parsed.error().message());
    auto read = JsonRead<TokenResponse>::read(*parsed);
    if (!read) return Error(std::string(k_unexpected) + read.error().message());
    return std::move(read).value();
}

std::optional<std::string> first_member_text(const std::optional<nlohmann::json>& body,
                                             std::initializer_list<std::string_view> members) {
    if (!body || !body->is_object()) return std::nullopt;
    // The order of the list is the priority, not the order in the body. With error_description: 5
    // and msg: "x", the number decides and the result is empty.
    for (const std::string_view name : members) {
        const auto it = body->find(std::string(name));
        if (it == body->end()) continue;
        // The first member present decides, whatever its type.
        if (it->is_string()) return it->get<std::string>();
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<nlohmann::json> parsed_body(std::string_view body) {
    // Bad bytes are replaced first, so they do not cost the whole message. The last argument turns
    // exceptions off, and a syntax error shows as a discarded value.
    auto value = nlohmann::json::parse(lossy_utf8(body), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

}  // namespace

Result<AuthConfig> auth_config() {
    std::string url = unicode_setting("ORLAVINTH_SUPABASE_URL");
    while (!url.empty() && url.back() == '/') url.pop_back();
    // Trailing slashes are gone from the address by now, because the paths added to it begin with
    // one and would double it.
    std::string key = unicode_setting("ORLAVINTH_SUPABASE_ANON_KEY");
    if (url.empty() || key.empty()) return Error(std::string(k_not_configured));
    return AuthConfig{std::move(url), std::move(key)};
}

std::optional<std::string> token_error_message(const std::optional<nlohmann::json>& body) {
    return first_member_text(body, {"error_description", "msg", "error"});
}

// The two rules differ in members and fallback. A body with only a "message" member gives that
// text under the other rule, but the status text under the token rule, which does not look at it.
// An empty or non-JSON body leads to the fallback under both.
std::string error_reply_message(ErrorRule rule, int status, std::string_view body) {
    const std::optional<nlohmann::json> parsed = parsed_body(body);
    if (rule == ErrorRule::token) {
        if (auto message = token_error_message(parsed)) return *message;
        return fmt::format("sign-in failed ({})", http::status_text(status));
    }
    if (auto message = first_member_text(parsed, {"error_description", "msg", "message", "error"})) return *message;
    return fmt::format("Sign-in failed ({}).", http::status_text(status));
}

std::string service_url(const AuthConfig& config, std::string_view path_and_query) {
    return config.url + std::string(path_and_query);
}

Result<TokenResponse> request_tokens(const AuthConfig& config, std::string_view path_and_query, const RequestBody& body,
                                     ErrorRule rule) {
    const Reply reply = ORL_TRY(post(config, service_url(config, path_and_query), body));
    // Looked at before the body, so an error status whose body was lost gives the fallback with
    // the status, not an unexpected-response error.
    if (reply.status < 200 || reply.status > 299) return Error(error_reply_message(rule, reply.status, reply.body));
    return read_token_response(reply);
}

// For requests where the status alone is the answer: on success the body is not looked at, so a
// lost or odd one still counts as accepted.
Result<void> request_accepted(const AuthConfig& config, std::string_view path_and_query, const RequestBody& body,
                              ErrorRule rule) {
    const Reply reply = ORL_TRY(post(config, service_url(config, path_and_query), body));
    if (reply.status < 200 || reply.status > 299) return Error(error_reply_message(rule, reply.status, reply.body));
    return {};
}

Result<TokenResponse> token_request(std::string_view grant_type, const RequestBody& body) {
    // Read anew for each request, so a missing address or key fails here before anything is sent.
    const AuthConfig config = ORL_TRY(auth_config());
    // The grant type goes into the query as given, so it must be text that needs no escaping.
    return request_tokens(config, fmt::format("/auth/v1/token?grant_type={}", grant_type), body, ErrorRule::token);
}

}  // namespace orlavinth::accounts
