/*
 * Reduces a program's path to its stem; the folder part goes first, so /opt/a.b/run gives "run"
 * although a folder has a dot.
 */
#include "platform/foreground_app.hpp"

namespace orlavinth::platform {

std::string program_stem(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    return std::string(name);
}

}  // namespace orlavinth::platform
