// Translating one text through an online service: MyMemory, or Google Translate's public endpoint. Up to three
// attempts, 250 ms and then 500 ms apart, each bounded in time so that a silent server cannot hang the call.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "base/error.hpp"
#include "base/json.hpp"

namespace orlavinth::llm {

struct OnlineTranslationRequest {
    std::string text;
    std::string from;  // empty: "auto"
    std::string to;
    std::string provider;  // MyMemory when it contains "mymemory" in any letter case, else Google
};

// What the waits and the attempts' time limit come from; tests replace them.
struct RetryPolicy {
    std::function<void(std::chrono::milliseconds)> wait;
    std::chrono::milliseconds attempt_limit{30'000};
};

RetryPolicy default_retry_policy();

enum class Provider { mymemory, google };

Provider provider_of(const std::string& name);

// The path and query of a provider's request (after the origin).
std::string request_target(Provider provider, const OnlineTranslationRequest& request);

// The translation in a provider's reply, or the provider's "no translation" text.
Result<std::string> read_reply(Provider provider, const Json& reply);

// A text that is empty once trimmed comes back "" without any request. Any thread but the event loop; blocks.
Result<std::string> translate_text(const OnlineTranslationRequest& request,
                                   const RetryPolicy& policy = default_retry_policy());

}  // namespace orlavinth::llm
