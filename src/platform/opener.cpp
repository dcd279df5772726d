/*
 * Chooses the opener: one held in application state overrides the desktop's own.
 */
#include "platform/opener.hpp"

namespace orlavinth::platform {

std::shared_ptr<Opener> opener(const AppHandle& app) {
    if (auto managed = app.states().get<Opener>()) return managed;
    return desktop_opener();
}

}  // namespace orlavinth::platform
