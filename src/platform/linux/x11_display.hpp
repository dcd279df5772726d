// Owners for our own X connections and a trap for the X errors of one of them.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>

#include "base/error.hpp"

namespace orlavinth::platform::x11 {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// A connection of our own to the display named by DISPLAY (or `name`), separate from GTK's.
Result<DisplayPtr> open_display(const char* name = nullptr);

// While it lives, X errors of `display` are recorded here instead of reaching the process-wide handler;
// errors of other connections still go to the handler that was installed before (GDK's). Main thread only:
// the handler is process-wide and GDK swaps it on that thread too. Traps may nest.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits until the server has handled every request sent so far, then gives the code of the first error
    // seen since the trap was made or last synced (0 for none) and forgets it.
    int sync();

private:
    static int on_error(Display* display, XErrorEvent* event);

    Display* m_display;
    int m_first_error = 0;
    ErrorTrap* m_outer;
    XErrorHandler m_previous;
};

// "BadAccess (attempt to access private resource denied)" and the like, for messages.
std::string error_text(Display* display, int code);

}  // namespace orlavinth::platform::x11
