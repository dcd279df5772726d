/*
 * Reports the version of the WebKitGTK library in use at run time: 1, 2 and 3 give "1.2.3".
 */
#include <webkit2/webkit2.h>

#include "platform/web_view_info.hpp"

namespace orlavinth::platform {

std::optional<std::string> web_view_version() {
    return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
           std::to_string(webkit_get_micro_version());
}

}  // namespace orlavinth::platform
