/*
 * Reads URL schemes out of plug-in settings and registers the running executable for a given
 * scheme. Settings of an unexpected shape are skipped rather than reported.
 */
#include "platform/deep_link.hpp"

#include "platform/executable.hpp"
#include "platform/url_scheme.hpp"

namespace orlavinth::platform {
namespace {

// Arrays are walked as the vectors they hold: GCC sees null dereferences in the library's own iterators.
const Json::array_t* array_at(const Json& object, const char* key) {
    // The key is checked first because the const `[]` below must not be used with a missing key; a
    // value that is not an array ends as null too, through `get_ptr`.
    if (!object.is_object() || !object.contains(key)) return nullptr;
    return object[key].get_ptr<const Json::array_t*>();
}

void add_schemes(const Json& desktop, std::vector<std::string>& schemes) {
    if (const Json::array_t* listed = array_at(desktop, "schemes"))
        for (const Json& scheme : *listed)
            if (const auto* text = scheme.get_ptr<const Json::string_t*>()) schemes.push_back(*text);
}

}  // namespace

std::vector<std::string> deep_link_schemes(const Json& plugin_settings) {
    std::vector<std::string> schemes;
    if (!plugin_settings.is_object() || !plugin_settings.contains("desktop")) return schemes;
    const Json& desktop = plugin_settings["desktop"];
    add_schemes(desktop, schemes);
    // At most one form yields schemes: an object is no array here, and an array was passed over by
    // the call above. [{"schemes":["a"]},{"schemes":["b","a"]}] gives a, b, a; duplicates stay.
    if (const Json::array_t* entries = desktop.get_ptr<const Json::array_t*>())
        for (const Json& entry : *entries) add_schemes(entry, schemes);
    return schemes;
}

Result<void> register_deep_link_scheme(std::string_view scheme) {
    auto executable = ORL_TRY(current_executable());
    return register_scheme_handler(executable, scheme);
}

}  // namespace orlavinth::platform
