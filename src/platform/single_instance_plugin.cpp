/*
 * Converts a second start to and from its JSON message and wires the primary instance into the
 * application. Decoding checks the shape of the message and ignores extra fields; the plug-in's
 * init does nothing when there is no primary instance.
 */
#include "platform/single_instance.hpp"

#include <utility>

namespace orlavinth::platform {

std::string encode_second_start(const SecondStart& start) {
    const Json message{{"argv", start.argv}, {"cwd", start.cwd}};
    // Arguments may hold any bytes; with strict handling, dump would throw on invalid UTF-8.
    return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<SecondStart> decode_second_start(std::string_view text) {
    // With exceptions off, malformed text yields a discarded value, which fails the object check
    // below.
    const Json message = Json::parse(text, nullptr, false);
    if (!message.is_object()) return std::nullopt;
    const auto argv = message.find("argv");
    const auto cwd = message.find("cwd");
    if (argv == message.end() || !argv->is_array() || cwd == message.end() || !cwd->is_string()) return std::nullopt;
    SecondStart start;
    for (const Json& arg : *argv) {
        if (!arg.is_string()) return std::nullopt;
        start.argv.push_back(arg.get<std::string>());
    }
    start.cwd = cwd->get<std::string>();
    return start;
}

Plugin single_instance_plugin(std::shared_ptr<PrimaryInstance> primary, SecondStartHandler handler) {
    return Plugin{"single-instance",
                  [primary = std::move(primary), handler = std::move(handler)](const AppHandle& app) -> Result<void> {
                      if (!primary) return {};
                      // Registered before serving starts, so a handler can already find this
                      // state.
                      app.states().manage(primary);
                      primary->serve([app, handler](const SecondStart& start) { handler(app, start); });
                      return {};
                  },
                  {}};
}

}  // namespace orlavinth::platform
