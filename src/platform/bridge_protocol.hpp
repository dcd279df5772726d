// The messages between a page's bridge and the core.
//   page -> core: {"id": n, "cmd": "name", "args": {...}}   or  {"id": n, "cmd": "name", "bytes": "<base64>"}
//   core -> page: {"id": n, "ok": true, "value": ...}        or  {"id": n, "ok": false, "error": ...}
// The error keeps its JSON shape: a string, or an object such as {"code", "message"}.
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"
#include "platform/ipc.hpp"

namespace orlavinth::platform {

struct BridgeRequest {
    Json id;
    std::string command;
    Payload payload;
};

Result<BridgeRequest> parse_bridge_request(std::string_view message);

std::string make_bridge_reply(const Json& id, bool ok, const Json& value);

}  // namespace orlavinth::platform
