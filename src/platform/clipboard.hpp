// The desktop clipboard's text, as the keyboard commands need it.
#pragma once

#include <optional>
#include <string>

#include "base/error.hpp"

namespace orlavinth::platform {

// Main thread only: the clipboard is served from the main loop.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // The clipboard's text, or nothing when it holds no text (an image, say) or cannot be read. May run the
    // main loop while it waits for the program that owns the clipboard.
    virtual std::optional<std::string> read_text() = 0;
    // Puts `text` on the clipboard; this process then serves it.
    virtual Result<void> write_text(const std::string& text) = 0;
};

// The CLIPBOARD selection of the application's display. Main thread only.
Clipboard& desktop_clipboard();

}  // namespace orlavinth::platform
