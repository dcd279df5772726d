/*
 * Looks for prompts registered in the application's states on each call, before falling back to
 * the desktop's.
 */
#include "platform/dialog_prompts.hpp"

namespace orlavinth::platform {

std::shared_ptr<DialogPrompts> dialog_prompts(const AppHandle& app) {
    if (auto managed = app.states().get<DialogPrompts>()) return managed;
    return desktop_dialog_prompts();
}

}  // namespace orlavinth::platform
