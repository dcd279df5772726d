/*
 * Turns a request into one GET URL, sends it until an attempt yields a translation or the attempts
 * run out, and picks the translated text out of the JSON reply. The provider is derived once from
 * its name and then decides the origin, the query and the reply's expected shape. A transport
 * error, a bad status, unreadable JSON and a reply without a translation all count as a failed
 * attempt and are retried alike; the last one's error is returned.
 */
#include "llm/online_translation.hpp"

#include <thread>

#include <fmt/core.h>

#include "app_env/settings.hpp"
#include "base/ascii_text.hpp"
#include "base/http_client.hpp"
#include "base/logging.hpp"
#include "base/text_trim.hpp"
#include "llm/log_targets.hpp"

namespace orlavinth::llm {
namespace {

constexpr std::string_view k_user_agent = "orlavinth-app";
constexpr int k_attempts = 3;
constexpr std::chrono::milliseconds k_wait_step{250};

std::string origin_of(Provider provider) {
    return app_env::read_setting(provider == Provider::mymemory ? "ORLAVINTH_MYMEMORY_ORIGIN"
                                                                : "ORLAVINTH_GOOGLE_TRANSLATE_ORIGIN");
}

// The status is checked before the body is parsed, so an error page is reported as its HTTP status
// and not as malformed JSON.
Result<std::string> attempt(const http::Client& client, Provider provider, const std::string& url) {
    const http::Response response = ORL_TRY(client.get(url));
    ORL_TRY(http::error_for_status(response));
    const Json reply = ORL_TRY(http::json_body(response));
    return read_reply(provider, reply);
}

}  // namespace

RetryPolicy default_retry_policy() {
    return RetryPolicy{[](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); },
                       std::chrono::milliseconds{30'000}};
}

Provider provider_of(const std::string& name) {
    return ascii_lowercase(name).find("mymemory") != std::string::npos ? Provider::mymemory : Provider::google;
}

std::string request_target(Provider provider, const OnlineTranslationRequest& request) {
    const std::string source = request.from.empty() ? "auto" : request.from;
    if (provider == Provider::mymemory) {
        // MyMemory has no detection; only "auto" written exactly so is replaced.
        const std::string pair = (source == "auto" ? std::string("en") : source) + "|" + request.to;
        return fmt::format("/get?q={}&langpair={}", http::percent_encode(request.text), http::percent_encode(pair));
    }
    return fmt::format("/translate_a/single?client=gtx&sl={}&tl={}&dt=t&q={}", http::percent_encode(source),
                       http::percent_encode(request.to), http::percent_encode(request.text));
}

Result<std::string> read_reply(Provider provider, const Json& reply) {
    if (provider == Provider::mymemory) {
        // Each level's type is checked before it is used, so an unexpected reply becomes the error
        // below and not a JSON exception.
        if (reply.is_object()) {
            const auto data = reply.find("responseData");
            if (data != reply.end() && data->is_object()) {
                const auto text = data->find("translatedText");
                if (text != data->end() && text->is_string()) return text->get<std::string>();
            }
        }
        return Error("MyMemory response missing translatedText");
    }
    std::string out;
    if (reply.is_array() && !reply.empty() && reply[0].is_array()) {
        // The first element lists the sentences, and each sentence starts with its translation:
        // [[["Hallo ","Hello "],["Welt","world"]]] gives "Hallo Welt". Entries that do not start
        // with a string are skipped, and the pieces are joined without a separator.
        for (const Json& sentence : reply[0]) {
            if (sentence.is_array() && !sentence.empty() && sentence[0].is_string()) {
                out += sentence[0].get<std::string>();
            }
        }
    }
    if (out.empty()) return Error("Google translation returned no text");
    return out;
}

Result<std::string> translate_text(const OnlineTranslationRequest& request, const RetryPolicy& policy) {
    // Trimming only decides whether there is anything to translate; the text is sent with its
    // white space.
    if (trim_white_space(request.text).empty()) return std::string();
    http::Options options;
    options.user_agent = std::string(k_user_agent);
    // The limit applies to each attempt, not to the whole call: by default three attempts of 30 s
    // and 750 ms of waits can add up to 90.75 s.
    options.timeout = policy.attempt_limit;
    const http::Client client(options);
    const Provider provider = provider_of(request.provider);
    const std::string url = origin_of(provider) + request_target(provider, request);
    const std::string_view name = provider == Provider::mymemory ? "mymemory" : "google";

    std::optional<Error> last;
    for (int n = 0; n < k_attempts; ++n) {
        // Waits 250 ms before n = 1 and 500 ms before n = 2; nothing is waited before the first
        // attempt or after the last.
        if (n > 0) policy.wait(k_wait_step * n);
        Result<std::string> translated = attempt(client, provider, url);
        if (translated) return translated;
        // The URL holds the user's text: only the provider and the outermost kind of failure are logged.
        logging::warn(k_llm_target, "online translation attempt failed", {{"provider", name}, {"attempt", n + 1}});
        last = std::move(translated).error();
    }
    // Holds an error here because k_attempts is above zero and each pass either returns or sets
    // it.
    return std::move(*last);
}

}  // namespace orlavinth::llm
