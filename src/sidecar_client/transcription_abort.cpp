/*
 * Keeps one process-wide list with an entry for each live AbortRegistration, so that a direct call
 * reaches the same handlers as the event. The constructor adds the flag and handler, the
 * destructor finds them again by the flag's identity, and one mutex guards the list.
 */
#include "sidecar_client/transcription_abort.hpp"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app_env/taskbar_progress.hpp"

namespace orlavinth::sidecar_client {

namespace {

// The abort listener of every running transcription, so that `cancel_transcription` can call them too.
struct Running {
    std::mutex mutex;
    std::vector<std::pair<std::shared_ptr<std::atomic<bool>>, platform::EventHandler>> listeners;
};

Running& running() {
    static Running r;
    return r;
}

}  // namespace

AbortRegistration::AbortRegistration(const platform::AppHandle& app)
    : m_abort(app, "abort_transcribe", app_env::on_abort_transcribe) {
    const std::lock_guard lock(running().mutex);
    running().listeners.emplace_back(m_abort.flag(), m_abort.handler());
}

AbortRegistration::~AbortRegistration() {
    const std::lock_guard lock(running().mutex);
    std::erase_if(running().listeners, [this](const auto& entry) { return entry.first == m_abort.flag(); });
}

void abort_running_transcriptions() {
    // Copied under the lock and called after it is released: a handler that ends or starts a
    // registration would otherwise block on the same non-recursive mutex.
    std::vector<platform::EventHandler> handlers;
    {
        const std::lock_guard lock(running().mutex);
        for (const auto& entry : running().listeners) handlers.push_back(entry.second);
    }
    for (const auto& handler : handlers) handler("null");
}

}  // namespace orlavinth::sidecar_client
