#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "platform/foreground_app.hpp"
#include "platform/linux/x11_display.hpp"

namespace orlavinth::platform {
namespace {

struct XFreeDeleter {
    void operator()(void* p) const { XFree(p); }
};

// The first 32-bit item of a window property of the given type.
std::optional<unsigned long> first_item(Display* display, Window window, const char* property, Atom type) {
    const Atom name = XInternAtom(display, property, True);
    if (name == None) return std::nullopt;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(display, window, name, 0, 1, False, type, &actual, &format, &count, &after, &raw) != Success)
        return std::nullopt;
    const std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
    if (!data || actual != type || format != 32 || count < 1) return std::nullopt;
    // Xlib hands 32-bit items over as longs.
    return *reinterpret_cast<const unsigned long*>(data.get());
}

// The window manager's active window; without a window manager, the window with the input focus.
Window focused_window(Display* display, Window root) {
    if (auto active = first_item(display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW); active && *active != None)
        return *active;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus == PointerRoot ? None : focus;
}

// _NET_WM_PID of the window or of the nearest ancestor that has one (the focus may sit on a child window).
unsigned long owner_pid(Display* display, Window window, Window root) {
    for (int depth = 0; window != None && window != root && depth < 64; ++depth) {
        if (auto pid = first_item(display, window, "_NET_WM_PID", XA_CARDINAL)) return *pid;
        Window root_return = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, window, &root_return, &parent, &children, &count) == 0) return 0;
        const std::unique_ptr<Window, XFreeDeleter> owned(children);
        window = parent;
    }
    return 0;
}

}  // namespace

std::string foreground_program_name() {
    Result<x11::DisplayPtr> opened = x11::open_display();
    if (!opened) return "";
    Display* display = opened->get();
    const x11::ErrorTrap trap(display);  // a window that vanishes meanwhile only ends the search
    const Window root = XDefaultRootWindow(display);
    const unsigned long pid = owner_pid(display, focused_window(display, root), root);
    if (pid == 0) return "";
    std::error_code error;
    std::string path = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
    if (error) return "";
    // The kernel marks a program whose file was replaced since it started.
    constexpr std::string_view deleted = " (deleted)";
    if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
    return program_stem(path);
}

}  // namespace orlavinth::platform
