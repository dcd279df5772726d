// The GTK main loop as the application's MainLoop: post_to_main and call_on_main.
#pragma once

#include <glib.h>

#include <memory>
#include <thread>

#include "platform/app_handle.hpp"

namespace orlavinth::platform::gtk {

class GtkMainLoop final : public MainLoop {
public:
    // Construct on the thread that runs gtk_main.
    GtkMainLoop() : m_main_thread(std::this_thread::get_id()) {}

    void post(std::function<void()> fn) override;
    bool on_main_thread() const override { return std::this_thread::get_id() == m_main_thread; }

private:
    std::thread::id m_main_thread;
};

// Shares `object` so that it is destroyed on the thread that runs the main loop, whichever thread lets it go last:
// GTK's and WebKit's objects are touched there only. Released while no thread runs the main loop (before it starts,
// after it ended), it ends at once on the releasing thread. Any thread.
template <typename T>
std::shared_ptr<T> shared_released_on_main(std::unique_ptr<T> object) {
    return std::shared_ptr<T>(object.release(), [](T* done) {
        // Called at once when this thread runs the main loop or none does, queued to it otherwise.
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                delete static_cast<T*>(data);
                return G_SOURCE_REMOVE;
            },
            done, nullptr);
    });
}

}  // namespace orlavinth::platform::gtk
