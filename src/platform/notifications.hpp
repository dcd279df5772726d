// Desktop notifications: shown, closed and listed by the number the front end gives each.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "platform/app_handle.hpp"

namespace orlavinth::platform {

struct Notification {
    int id = 0;
    std::string title;
    std::string body;
    std::string icon;  // an icon name or a file path; empty for the application's own
};

// Main thread only.
class Notifier {
public:
    virtual ~Notifier() = default;
    // Shows the notification; one already shown with the same id is replaced.
    virtual Result<void> show(const Notification& notification) = 0;
    // Takes the notification off the screen; unknown ids are ignored.
    virtual void close(int id) = 0;
    // The notifications shown and not yet closed, oldest first.
    virtual std::vector<Notification> active() const = 0;
};

// The Notifier managed by the application when there is one (tests register theirs as
// std::shared_ptr<Notifier>), else the desktop's notification service. Any thread.
std::shared_ptr<Notifier> notifier(const AppHandle& app);
std::shared_ptr<Notifier> desktop_notifier();

}  // namespace orlavinth::platform
