// The crash reporter's dialog. Main thread of the reporter process only.
#pragma once

#include <string>

#include "base/error.hpp"

namespace orlavinth::platform {

struct MessageDialogText {
    std::string title;
    std::string message;
    std::string button;
};

// Initialises the toolkit, shows an error-kind message dialog with one button and returns when it is closed.
// Fails at once when there is no display to show it on.
Result<void> run_error_dialog(const MessageDialogText& text);

}  // namespace orlavinth::platform
