// The client of the hosted account service: where it is, how each request to its authentication interface is
// framed, how a token reply is read and how a failed reply becomes the one line the user sees. Holds no state:
// the address and key are read anew for every operation and every request has a client of its own.
// Any thread; requests block until the service answers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "base/json_read.hpp"

namespace orlavinth::accounts {

// Where the service sends the browser back to at the end of a sign-in.
inline constexpr std::string_view k_callback_address = "orlavinth://auth/callback";

inline constexpr std::string_view k_not_configured =
    "Accounts are not configured in this build. Set ORLAVINTH_SUPABASE_URL and ORLAVINTH_SUPABASE_ANON_KEY.";

struct AuthConfig {
    std::string url;  // without trailing "/"
    std::string anon_key;
};

// From ORLAVINTH_SUPABASE_URL and ORLAVINTH_SUPABASE_ANON_KEY (a value that is not UTF-8 counts as unset and gives
// the built-in default); an empty address or key fails with k_not_configured.
Result<AuthConfig> auth_config();

struct TokenResponse {
    std::optional<std::string> access_token;
    std::optional<std::string> refresh_token;
};

// The request bodies are JSON objects written compactly with their members in ascending byte order.
using RequestBody = nlohmann::json;

// Which members of an error reply carry the service's message, and the fallback when none does.
enum class ErrorRule {
    token,          // code exchange and refresh: "sign-in failed (400 Bad Request)"
    auth_response,  // e-mailed code, verification, password: "Sign-in failed (400 Bad Request)."
};

// The message of an error reply's body (parsed as JSON, nullopt when it did not parse) under the code-exchange
// rule; nullopt when the fallback applies.
std::optional<std::string> token_error_message(const std::optional<nlohmann::json>& body);
// The message of an error reply under a rule, the fallback included.
std::string error_reply_message(ErrorRule rule, int status, std::string_view body);

// "{base}/auth/v1/otp?redirect_to=…" and the like: the path and query appended to the base address as text.
std::string service_url(const AuthConfig& config, std::string_view path_and_query);

// POSTs the body and reads a token reply.
Result<TokenResponse> request_tokens(const AuthConfig& config, std::string_view path_and_query, const RequestBody& body,
                                     ErrorRule rule);
// POSTs the body; any success status will do and its reply is not read.
Result<void> request_accepted(const AuthConfig& config, std::string_view path_and_query, const RequestBody& body,
                              ErrorRule rule);

// The token endpoint with a grant type ("pkce", "refresh_token"), under the code-exchange rule.
Result<TokenResponse> token_request(std::string_view grant_type, const RequestBody& body);

}  // namespace orlavinth::accounts

namespace orlavinth {

template <>
struct RecordTraits<accounts::TokenResponse> {
    static constexpr std::string_view name = "TokenResponse";
    static constexpr auto fields = std::tuple{field("access_token", &accounts::TokenResponse::access_token),
                                              field("refresh_token", &accounts::TokenResponse::refresh_token)};
};

}  // namespace orlavinth
