#include "downloads/abort_download_listener.hpp"

#include "shell/taskbar_progress.hpp"

namespace orlavinth::cmd {

AbortDownloadListener::AbortDownloadListener(const platform::AppHandle& app) : m_app(app) {
    m_id = m_app.events().listen("abort_download", on_abort_download(m_app, m_flag));
}

AbortDownloadListener::~AbortDownloadListener() {
    // Removed with its download, so later aborts do not reach a flag nobody reads.
    m_app.events().unlisten(m_id);
}

}  // namespace orlavinth::cmd
