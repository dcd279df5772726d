#include "platform/plugins/os_plugin.hpp"

#include <cstdlib>

#include "platform/os_info.hpp"
#include "platform/plugins/plugin_support.hpp"

namespace orlavinth::platform::plugins {
namespace {

constexpr std::string_view k_plugin = "os";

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
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(name); value != nullptr && value[0] != '\0') return language_tag(value);
    return std::nullopt;
}

void answer(const AppHandle&, Invocation& inv) {
    const std::string_view command = command_of(k_plugin, inv.command);
    if (command == "arch") return inv.reply.ok(k_arch);
    if (command == "platform") return inv.reply.ok(platform_name());
    if (command == "os_type") return inv.reply.ok(os_type());
    if (command == "version") return inv.reply.ok(os_version());
    const auto locale = user_locale();
    inv.reply.ok(locale ? Json(*locale) : Json(nullptr));
}

const CommandSpec<AppHandle> k_commands[] = {
    {"arch", answer}, {"locale", answer}, {"os_type", answer}, {"platform", answer}, {"version", answer}};

}  // namespace

std::optional<std::string> language_tag(std::string_view posix_locale) {
    std::string_view name = posix_locale.substr(0, posix_locale.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
    std::string tag(name);
    for (char& c : tag)
        if (c == '_') c = '-';
    return tag;
}

Plugin os_plugin() {
    return Plugin{std::string(k_plugin), nullptr, [](const AppHandle& app, Invocation& inv) {
                      return dispatch<AppHandle>(k_plugin, k_commands, app, inv);
                  }};
}

}  // namespace orlavinth::platform::plugins
