// The `abort_download` listener of one generic download: any window's `abort_download` sets this download's
// flag and clears the main window's task-bar progress. Registered for the life of the object.
#pragma once

#include <atomic>
#include <memory>

#include "platform/app_handle.hpp"

namespace orlavinth::cmd {

class AbortDownloadListener {
public:
    explicit AbortDownloadListener(const platform::AppHandle& app);
    ~AbortDownloadListener();
    AbortDownloadListener(const AbortDownloadListener&) = delete;
    AbortDownloadListener& operator=(const AbortDownloadListener&) = delete;

    const std::shared_ptr<std::atomic<bool>>& flag() const { return m_flag; }

private:
    platform::AppHandle m_app;
    std::shared_ptr<std::atomic<bool>> m_flag = std::make_shared<std::atomic<bool>>(false);
    platform::ListenerId m_id = 0;
};

}  // namespace orlavinth::cmd
