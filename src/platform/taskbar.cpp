/*
 * Looks the indicator up afresh on each call, with the desktop's as the fallback.
 */
#include "platform/taskbar.hpp"

namespace orlavinth::platform {

std::shared_ptr<TaskbarProgress> taskbar_progress(const AppHandle& app) {
    if (auto managed = app.states().get<TaskbarProgress>()) return managed;
    return desktop_taskbar_progress();
}

}  // namespace orlavinth::platform
