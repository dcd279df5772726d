// Release versions as the update feed and the built-in configuration write them: major.minor.patch with an
// optional pre-release and build part, ordered by semantic-version precedence. Pure; any thread.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlavinth::updates {

struct Version {
    unsigned long long major = 0;
    unsigned long long minor = 0;
    unsigned long long patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers; empty for a release

    // Build metadata takes no part in the order.
    std::strong_ordering operator<=>(const Version& other) const;
    bool operator==(const Version& other) const { return std::is_eq(*this <=> other); }
};

// "1.2.3", "1.2.3-beta.2", "1.2.3+build.5"; one leading "v" is allowed. None for anything else.
std::optional<Version> parse_version(std::string_view text);

}  // namespace orlavinth::updates
