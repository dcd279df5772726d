/*
 * Reports the architecture, system name, type, version and user locale to the front end. Each
 * command takes no arguments and keeps no state; the locale is read from the environment on every
 * call.
 */
#include "platform/plugins/os_plugin.hpp"

#include <cstdlib>

#include "platform/os_info.hpp"
#include "platform/plugin_commands.hpp"

namespace orlavinth::platform::plugins {
namespace {

// Chosen by the compiler's target macros, so it names what the program was built for: an x86 build
// reports "x86" even on a 64-bit processor.
constexpr std::string_view k_arch =
#if defined(__x86_64__)
    "x86_64";
#elif defined(__aarch64__)
    "aarch64";
#elif defined(__i386__)
    "x86";
#elif defined(__arm__)
    "arm";
#elif defined(__riscv) && __riscv_xlen == 64
    "riscv64";
#else
    "unknown";
#endif

// The locale the user's messages are in, by the precedence POSIX gives the variables.
std::optional<std::string> user_locale() {
    // An empty variable counts as unset. The first non-empty one decides, even if it yields no
    // tag: with LC_ALL=C and LANG=de_DE.UTF-8 the result is none, not "de-DE".
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(name); value != nullptr && value[0] != '\0') return language_tag(value);
    return std::nullopt;
}

Result<std::string> arch(const Call&) {
    return std::string(k_arch);
}
Result<std::string> platform_of(const Call&) {
    return platform_name();
}
Result<std::string> type_of(const Call&) {
    return os_type();
}
Result<std::string> version_of(const Call&) {
    return os_version();
}
Result<Json> locale(const Call&) {
    const auto tag = user_locale();
    return tag ? Json(*tag) : Json(nullptr);
}

}  // namespace

std::optional<std::string> language_tag(std::string_view posix_locale) {
    // Cuts at the first "." or "@", so "C.UTF-8" is recognised as "C" below and gives none, while
    // "pt_BR.UTF-8" goes on as "pt_BR" and ends as "pt-BR".
    std::string_view name = posix_locale.substr(0, posix_locale.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
    std::string tag(name);
    for (char& c : tag)
        if (c == '_') c = '-';
    return tag;
}

Plugin os_plugin() {
    return plugin("os", {
                            command("arch", Kind::sync).run(arch),
                            command("locale", Kind::sync).run(locale),
                            command("os_type", Kind::sync).run(type_of),
                            command("platform", Kind::sync).run(platform_of),
                            command("version", Kind::sync).run(version_of),
                        });
}

}  // namespace orlavinth::platform::plugins
