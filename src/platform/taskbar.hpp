// The progress indicator of the main window's entry on the desktop's task bar or dock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "base/error.hpp"
#include "platform/app_handle.hpp"

namespace orlavinth::platform {

enum class ProgressState { none, normal, indeterminate, paused, error };

// What the indicator is asked to show: an absent state leaves the state as it is (a value alone shows it);
// the value is a percentage.
struct ProgressRequest {
    std::optional<ProgressState> state;
    std::optional<std::uint64_t> value;
};

class TaskbarProgress {
public:
    virtual ~TaskbarProgress() = default;
    // Any thread.
    virtual Result<void> set_progress(const ProgressRequest& request) = 0;
};

// The TaskbarProgress managed by the application when there is one (tests register theirs as
// std::shared_ptr<TaskbarProgress>), else the desktop's. Any thread.
std::shared_ptr<TaskbarProgress> taskbar_progress(const AppHandle& app);

// The desktop's: the launcher entry of the application's desktop file, on the session bus. Any thread.
std::shared_ptr<TaskbarProgress> desktop_taskbar_progress();

}  // namespace orlavinth::platform
