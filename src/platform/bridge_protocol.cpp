/*
 * Turns a page's JSON text into a BridgeRequest whose payload is JSON or decoded bytes, and builds
 * the JSON text that answers a call under the id passed in.
 */
#include "platform/bridge_protocol.hpp"

#include <glib.h>

#include <memory>

#include "platform/event_hub.hpp"

namespace orlavinth::platform {

Result<BridgeRequest> parse_bridge_request(std::string_view message) {
    // With exceptions off, bad JSON comes back as a discarded value, which the next check turns
    // into an Error.
    Json msg = Json::parse(message, nullptr, false);
    if (msg.is_discarded() || !msg.is_object()) return Error("malformed bridge message");
    const auto cmd = msg.find("cmd");
    if (cmd == msg.end() || !cmd->is_string()) return Error("bridge message without a command name");
    BridgeRequest req{msg.value("id", Json()), cmd->get<std::string>(), Json::object()};
    // When both keys are present, bytes wins and args is ignored; with neither, or with null args,
    // the payload stays an empty object.
    if (const auto bytes = msg.find("bytes"); bytes != msg.end()) {
        if (!bytes->is_string()) return Error("bridge message with malformed bytes");
        gsize len = 0;
        const std::unique_ptr<guchar, void (*)(gpointer)> data(
            g_base64_decode(bytes->get_ref<const std::string&>().c_str(), &len), g_free);
        req.payload = std::vector<unsigned char>(data.get(), data.get() + len);
    } else if (const auto args = msg.find("args"); args != msg.end() && !args->is_null()) {
        req.payload = std::move(*args);
    }
    return req;
}

std::string make_bridge_reply(const Json& id, bool ok, const Json& value) {
    return "{\"id\":" + serialize_payload(id) + ",\"ok\":" + (ok ? "true" : "false") +
           (ok ? ",\"value\":" : ",\"error\":") + serialize_payload(value) + "}";
}

}  // namespace orlavinth::platform
