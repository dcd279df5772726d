#include "platform/linux/x11_display.hpp"

#include <array>
#include <cstdlib>

#include <fmt/core.h>

namespace orlavinth::platform::x11 {
namespace {

// The innermost live trap; traps live on the main thread only.
ErrorTrap* g_innermost = nullptr;

}  // namespace

Result<DisplayPtr> open_display(const char* name) {
    const char* shown = name != nullptr ? name : std::getenv("DISPLAY");
    DisplayPtr display(XOpenDisplay(name));
    if (!display) return Error(fmt::format("cannot open the X display \"{}\"", shown != nullptr ? shown : ""));
    return display;
}

ErrorTrap::ErrorTrap(Display* display)
    : m_display(display), m_outer(g_innermost), m_previous(XSetErrorHandler(&ErrorTrap::on_error)) {
    g_innermost = this;
}

ErrorTrap::~ErrorTrap() {
    XSync(m_display, False);  // errors of our own requests must land here, not in the previous handler
    g_innermost = m_outer;
    XSetErrorHandler(m_previous);
}

int ErrorTrap::sync() {
    XSync(m_display, False);
    const int code = m_first_error;
    m_first_error = 0;
    return code;
}

int ErrorTrap::on_error(Display* display, XErrorEvent* event) {
    for (ErrorTrap* trap = g_innermost; trap != nullptr; trap = trap->m_outer) {
        if (trap->m_display != display) continue;
        if (trap->m_first_error == 0) trap->m_first_error = event->error_code;
        return 0;
    }
    // Not one of ours: the handler that was there before decides, as if we had not been here.
    ErrorTrap* outermost = g_innermost;
    while (outermost != nullptr && outermost->m_outer != nullptr) outermost = outermost->m_outer;
    if (outermost != nullptr && outermost->m_previous != nullptr) return outermost->m_previous(display, event);
    return 0;
}

std::string error_text(Display* display, int code) {
    std::array<char, 256> text{};
    XGetErrorText(display, code, text.data(), static_cast<int>(text.size()));
    return fmt::format("X error {}: {}", code, text.data());
}

}  // namespace orlavinth::platform::x11
