/*
 * Parses the feed text and decides whether it holds an offer. The version is compared first, and
 * the platform's entry is looked up only for a newer one, so a feed that is not newer gives no
 * offer rather than an error even when it lacks this platform.
 */
#include "updates/feed.hpp"

#include <fmt/core.h>

namespace orlavinth::updates {
namespace {

// A missing key and a value that is not a string both give an empty string, so one emptiness test
// covers both.
std::string text_member(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string platform_key() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#elif defined(__i386__)
    return "linux-i686";
#else
    return "linux-unknown";
#endif
}

Result<std::optional<Offer>> read_feed(std::string_view body, const Version& current, std::string_view platform) {
    // With exceptions turned off, malformed text comes back as a discarded value instead of a
    // throw.
    const Json doc = Json::parse(body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return Error("The update feed is not a JSON object");
    const std::string version_text = text_member(doc, "version");
    const std::optional<Version> version = parse_version(version_text);
    if (!version) return Error(fmt::format("The update feed's version \"{}\" is not a version number", version_text));
    if (*version <= current) return std::optional<Offer>();

    const auto platforms = doc.find("platforms");
    // Points into doc, so doc must stay alive and unchanged until the offer is built.
    const Json* entry = nullptr;
    if (platforms != doc.end() && platforms->is_object()) {
        const auto it = platforms->find(std::string(platform));
        if (it != platforms->end() && it->is_object()) entry = &*it;
    }
    if (entry == nullptr) return Error(fmt::format("The update feed has no download for {}", platform));
    Offer offer{version_text,
                text_member(doc, "notes"),
                text_member(doc, "pub_date"),
                text_member(*entry, "url"),
                text_member(*entry, "signature"),
                doc};
    if (offer.url.empty() || offer.signature.empty())
        return Error(fmt::format("The update feed's download for {} lacks its url or signature", platform));
    return std::optional<Offer>(std::move(offer));
}

}  // namespace orlavinth::updates
