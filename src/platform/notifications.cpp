/*
 * Picks the notifier: one managed by the application comes before the desktop's own.
 */
#include "platform/notifications.hpp"

namespace orlavinth::platform {

std::shared_ptr<Notifier> notifier(const AppHandle& app) {
    if (auto managed = app.states().get<Notifier>()) return managed;
    return desktop_notifier();
}

}  // namespace orlavinth::platform
