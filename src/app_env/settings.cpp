/*
 * Looks settings up in the environment first and then in the built-in configuration text, which is
 * parsed once, on first use, and then shared.
 */
#include "app_env/settings.hpp"

#include <cstdlib>

#include "platform/app_config.hpp"

namespace orlavinth::app_env {
namespace {

const platform::Json& defaults() {
    static const platform::Json values = [] {
        auto config = platform::parse_app_config(platform::builtin_config_text());
        return config ? config->settings : platform::Json::object();
    }();
    return values;
}

}  // namespace

std::string read_setting(std::string_view name) {
    const std::string key(name);
    // A variable that is set but empty still counts, so it overrides the default with "".
    if (const char* v = std::getenv(key.c_str()); v != nullptr) return v;
    return builtin_setting(name);
}

std::string builtin_setting(std::string_view name) {
    const std::string key(name);
    const platform::Json& d = defaults();
    const auto it = d.find(key);
    return it != d.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace orlavinth::app_env
