// The update feed: one JSON document naming the newest release,
//
//     {"version": "1.2.0", "notes": "…", "pub_date": "2026-05-01T12:00:00Z",
//      "platforms": {"linux-x86_64": {"url": "https://…/orlavinth-1.2.0-linux-x86_64.tar.gz",
//                                     "signature": "<minisign signature file, base64>"}}}
//
// and what it offers this installation. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/json.hpp"
#include "updates/version.hpp"

namespace orlavinth::updates {

struct Offer {
    std::string version;  // as the feed writes it
    std::string notes;
    std::string date;  // empty when the feed gives none
    std::string url;
    std::string signature;
    Json raw;  // the whole feed document
};

// "linux-x86_64", "linux-aarch64", …: the feed's key for this build.
std::string platform_key();

// The offer when the feed's version is newer than `current`; none when it is not. A feed that is not of this form,
// or a newer version without a download for `platform`, is an error.
Result<std::optional<Offer>> read_feed(std::string_view body, const Version& current, std::string_view platform);

}  // namespace orlavinth::updates
