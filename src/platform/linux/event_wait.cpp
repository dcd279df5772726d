#include "platform/event_wait.hpp"

#include <glib.h>

#include <thread>

namespace orlavinth::platform {

void wait_handling_events(std::chrono::milliseconds duration) {
    GMainContext* context = g_main_context_default();
    // Another thread running the loop keeps it; acquiring is recursive for the thread that runs it.
    if (g_main_context_acquire(context) == FALSE) {
        std::this_thread::sleep_for(duration);
        return;
    }
    bool elapsed = false;
    g_timeout_add_full(
        G_PRIORITY_HIGH, static_cast<guint>(duration.count()),
        [](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &elapsed, nullptr);
    while (!elapsed) g_main_context_iteration(context, TRUE);
    g_main_context_release(context);
}

}  // namespace orlavinth::platform
