/*
 * Answers fixed platform names, and reads the distribution's version from the first os-release
 * file that has one.
 */
#include "platform/os_info.hpp"

#include <fstream>
#include <string_view>

namespace orlavinth::platform {
namespace {

// The value of `key` in an os-release file, without the shell quoting it may carry.
std::string os_release_value(const char* file, std::string_view key) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // The '=' must follow the key at once, so a longer name that merely starts with it is
        // passed over.
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') continue;
        std::string value = line.substr(key.size() + 1);
        // The length check keeps a lone quote, which is both front and back, from being stripped.
        // "22.04" in quotes gives 22.04.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

}  // namespace

std::string platform_name() {
    return "linux";
}

std::string os_type() {
    return "linux";
}

std::string os_version() {
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"})
        if (std::string version = os_release_value(file, "VERSION_ID"); !version.empty()) return version;
    return "Unknown";
}

}  // namespace orlavinth::platform
