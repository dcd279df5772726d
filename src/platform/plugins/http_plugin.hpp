// The HTTP plug-in: "plugin:http|fetch" starts a request and answers its resource id, `fetch_send` waits for the
// response head and answers it with a resource id for the body, `fetch_read_body` hands out the body chunk by
// chunk ({data: base64, done}), `fetch_cancel` and `fetch_cancel_body` stop either. http and https URLs within
// the plug-in's scope only.
#pragma once

#include <functional>
#include <string_view>

#include "platform/app_builder.hpp"

namespace orlavinth::platform::plugins {

struct HttpContext {
    // Whether a call of `command` ("plugin:http|fetch") may reach `url`; redirect targets are checked as fetch.
    std::function<bool(std::string_view command, std::string_view url)> allowed;
};
HttpContext default_http_context();

Plugin http_plugin(HttpContext context = default_http_context());

}  // namespace orlavinth::platform::plugins
