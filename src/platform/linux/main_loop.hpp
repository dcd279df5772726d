// The GTK main loop as the application's MainLoop: post_to_main and call_on_main.
#pragma once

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

}  // namespace orlavinth::platform::gtk
