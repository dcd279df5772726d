/*
 * Turns version text into a Version and ranks two of them. Parsing cuts from the outside in: the
 * build part is checked and dropped, the pre-release split off, and the rest must be exactly three
 * numbers. The order relies on what parsing refuses, since numeric identifiers are kept as text
 * and compared without conversion.
 */
#include "updates/version.hpp"

#include <algorithm>
#include <charconv>

namespace orlavinth::updates {
namespace {

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// None for an empty part, a leading zero ("01", though "0" is fine) or a value too large for the
// type, which from_chars reports as an error.
std::optional<unsigned long long> number(std::string_view s) {
    if (!all_digits(s) || (s.size() > 1 && s.front() == '0')) return std::nullopt;
    unsigned long long value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// Empty parts are kept, so "1..3" gives "1", "" and "3" and the callers' checks can refuse it. The
// parts are views into the caller's text.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t at = s.find(sep);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

bool valid_identifier(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    const bool a_num = all_digits(a);
    const bool b_num = all_digits(b);
    if (a_num && b_num) {
        // Without leading zeros the longer number is the larger: "9" ranks below "10" by length,
        // where a text comparison would put it above.
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering Version::operator<=>(const Version& other) const {
    if (auto c = major <=> other.major; std::is_neq(c)) return c;
    if (auto c = minor <=> other.minor; std::is_neq(c)) return c;
    if (auto c = patch <=> other.patch; std::is_neq(c)) return c;
    // A release ranks above its pre-releases.
    if (pre_release.empty() || other.pre_release.empty()) return other.pre_release.size() <=> pre_release.size();
    const size_t n = std::min(pre_release.size(), other.pre_release.size());
    for (size_t i = 0; i < n; ++i)
        if (auto c = compare_identifier(pre_release[i], other.pre_release[i]); std::is_neq(c)) return c;
    // All shared identifiers are equal, so the longer list ranks higher: beta is below beta.2.
    return pre_release.size() <=> other.pre_release.size();
}

std::optional<Version> parse_version(std::string_view text) {
    if (text.starts_with('v')) text.remove_prefix(1);
    // Cut before the dash is looked for, because a build part may hold one: "1.2.3+a-b" has no
    // pre-release.
    if (const size_t plus = text.find('+'); plus != std::string_view::npos) {
        for (std::string_view id : split(text.substr(plus + 1), '.'))
            if (!valid_identifier(id)) return std::nullopt;
        text = text.substr(0, plus);
    }
    std::string_view pre;
    if (const size_t dash = text.find('-'); dash != std::string_view::npos) {
        pre = text.substr(dash + 1);
        // Refused here because an empty pre-release means a release below, and "1.2.3-" would pass
        // as 1.2.3.
        if (pre.empty()) return std::nullopt;
        text = text.substr(0, dash);
    }
    const std::vector<std::string_view> core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    Version v;
    const auto major = number(core[0]);
    const auto minor = number(core[1]);
    const auto patch = number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    if (!pre.empty()) {
        for (std::string_view id : split(pre, '.')) {
            if (!valid_identifier(id) || (all_digits(id) && !number(id))) return std::nullopt;
            v.pre_release.emplace_back(id);
        }
    }
    return v;
}

}  // namespace orlavinth::updates
