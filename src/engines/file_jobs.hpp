// The in-process file jobs a caller follows by an id of its own: progress as `engine:progress`
// {"jobId", "progress"} (the share of the audio decoded, 0 to 1) to the main window after each window, and a
// cancel flag that `cancel_transcription` with the same id raises. Any thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app_handle.hpp"

namespace orlavinth::engines {

// What a file job reports to, and the flag it stops at between windows.
struct FileJobControl {
    std::function<void(double share)> progress;
    const std::atomic<bool>* cancel = nullptr;
};

// One followed job, registered while it lives; without an id it reports nothing and cannot be cancelled. A cancel
// for its id that came before it (the two calls race) starts it cancelled.
class FollowedFileJob {
public:
    FollowedFileJob(const platform::AppHandle& app, std::optional<std::string> job_id);
    ~FollowedFileJob();
    FollowedFileJob(const FollowedFileJob&) = delete;
    FollowedFileJob& operator=(const FollowedFileJob&) = delete;

    FileJobControl control() const;

private:
    platform::AppHandle m_app;
    std::optional<std::string> m_id;
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
};

// Raises the flag of every running job with this id; remembered for a job that has not started yet.
void cancel_file_job(std::string_view job_id);

}  // namespace orlavinth::engines
