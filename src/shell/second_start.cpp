#include "shell/second_start.hpp"

#include <filesystem>

#include <fmt/core.h>

#include "base/logging.hpp"
#include "platform/app_config.hpp"
#include "shell/deep_links.hpp"
#include "shell/log_targets.hpp"

namespace orlavinth::shell {
namespace {

// The argument with all that follows the first "?" or "#" after a deep link in it hidden. The log's own redaction
// ends a link at a quote or a space, and a link's query may hold those raw, with the code after them.
std::string without_link_secrets(const std::string& arg) {
    std::string lower = arg;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const size_t link = lower.find(k_deep_link_prefix);
    if (link == std::string::npos) return arg;
    const size_t secret = arg.find_first_of("?#", link + k_deep_link_prefix.size());
    if (secret == std::string::npos) return arg;
    return arg.substr(0, secret + 1) + "[redacted]";
}

// A list of texts, each double-quoted and escaped: ["a", "b\n"].
std::string debug_list(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += ", ";
        out += '"';
        for (const char c : texts[i]) {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\')
                out += {'\\', c};
            else if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else if (c == '\t')
                out += "\\t";
            else if (byte < 0x20 || byte == 0x7F)
                out += fmt::format("\\u{{{:x}}}", byte);
            else
                out += c;
        }
        out += '"';
    }
    return out + "]";
}

std::string package_name() {
    auto config = platform::parse_app_config(platform::builtin_config_text());
    return config ? config->package.name : std::string();
}

}  // namespace

Result<std::unique_ptr<platform::PrimaryInstance>> claim_single_instance(const std::vector<std::string>& argv) {
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    return platform::claim_instance(platform::instance_folder(), {argv, ec ? std::string() : cwd.string()});
}

void on_second_instance(const platform::AppHandle& app, const std::vector<std::string>& argv, const std::string& cwd) {
    // Sign-in codes travel in the query of the links: it is hidden here, argument by argument.
    std::vector<std::string> logged;
    logged.reserve(argv.size());
    for (const std::string& arg : argv) logged.push_back(without_link_secrets(arg));
    logging::debug(k_app_target, fmt::format("{}, {}, {}", package_name(), debug_list(logged), cwd));

    if (app.events().has_window("main") && app.windows() != nullptr) {
        app.windows()->show("main");
        if (!app.windows()->set_focus("main")) logging::log_error(Error("the main window cannot take the focus"));
    }
    for (const std::string& arg : argv) {
        if (!is_deep_link(arg)) continue;
        logging::debug(k_app_target, "received a orlavinth:// deep link");
        if (auto sent = emit_deep_link(app, arg); !sent) logging::log_error(sent.error());
    }
    if (auto sent = app.events().emit("single-instance", platform::Json(argv)); !sent) logging::log_error(sent.error());
}

platform::Plugin single_instance_plugin(std::shared_ptr<platform::PrimaryInstance> primary) {
    return platform::single_instance_plugin(std::move(primary),
                                            [](const platform::AppHandle& app, const platform::SecondStart& start) {
                                                on_second_instance(app, start.argv, start.cwd);
                                            });
}

}  // namespace orlavinth::shell
