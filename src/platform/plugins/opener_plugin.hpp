// The opener plug-in: "plugin:opener|open_url" hands a URL within the opener's scope (mail, phone and web links;
// never "file:") to the desktop's handler, and `reveal_item_in_dir` shows a file selected in its folder.
#pragma once

#include <functional>
#include <string_view>

#include "base/error.hpp"
#include "platform/app_builder.hpp"

namespace orlavinth::platform::plugins {

struct OpenerContext {
    std::function<bool(std::string_view command, std::string_view url)> allowed;
    std::function<Result<void>(std::string_view url)> open_url;
};
OpenerContext default_opener_context();

Plugin opener_plugin(OpenerContext context = default_opener_context());

}  // namespace orlavinth::platform::plugins
