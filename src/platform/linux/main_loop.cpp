/*
 * Queues functions to the default main context as one-shot sources.
 */
#include "platform/linux/main_loop.hpp"

#include <glib.h>

namespace orlavinth::platform::gtk {

void GtkMainLoop::post(std::function<void()> fn) {
    auto* boxed = new std::function<void()>(std::move(fn));
    // The destroy callback frees the box, so it is released even if the source is removed unrun.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace orlavinth::platform::gtk
