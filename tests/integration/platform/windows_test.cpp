// The three windows built from the configuration, on a real X display.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/app_config.hpp"
#include "platform/linux/web_runtime.hpp"
#include "platform/linux/web_window.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::platform::gtk {
namespace {

// Makes `iterations` passes over the default main context without blocking, so an idle loop cannot
// hang the test. The number bounds the work done, not the time that goes by.
void pump(int iterations) {
    for (int i = 0; i < iterations; ++i) g_main_context_iteration(nullptr, FALSE);
}

TEST(Windows, AreBuiltWithTheConfiguredProperties) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    test::TempDir dir;
    WebRuntime runtime({(dir / "data").string(), (dir / "cache").string(), "orlavinth", "1.0.0", false, ""});
    auto config = parse_app_config(builtin_config_text());
    ASSERT_TRUE(config.ok());

    // Declared after `runtime`, so the windows are destroyed before the runtime they were created
    // with.
    std::vector<std::unique_ptr<WebWindow>> windows;
    for (const auto& wc : config->windows)
        windows.push_back(WebWindow::create(
            runtime, wc, [](Invocation) {}, [] {}));
    pump(50);

    for (size_t i = 0; i < windows.size(); ++i) {
        const WindowConfig& wc = config->windows[i];
        GtkWindow* w = windows[i]->window();
        SCOPED_TRACE(wc.label);
        EXPECT_STREQ(gtk_window_get_title(w), wc.title.c_str());
        EXPECT_EQ(gtk_widget_get_visible(GTK_WIDGET(w)) != 0, wc.visible);
        EXPECT_TRUE(gtk_widget_get_realized(GTK_WIDGET(w)));  // hidden pages still get a viewport
        EXPECT_FALSE(gtk_window_get_decorated(w));
        EXPECT_EQ(gtk_window_get_resizable(w) != 0, wc.resizable);
        EXPECT_EQ(gtk_window_get_skip_taskbar_hint(w) != 0, wc.skip_taskbar);
        EXPECT_EQ(gtk_window_get_focus_on_map(w) != 0, wc.focus);
        int width = 0, height = 0;
        // The default size is the one asked for; the actual size may be changed by a window
        // manager.
        gtk_window_get_default_size(w, &width, &height);
        EXPECT_EQ(width, wc.width);
        EXPECT_EQ(height, wc.height);
        GdkVisual* visual = gtk_widget_get_visual(GTK_WIDGET(w));
        // A depth of 32 means a visual with an alpha channel. The comparison works both ways: an
        // opaque window on such a visual fails too.
        EXPECT_EQ(gdk_visual_get_depth(visual) == 32, wc.transparent);
        const char* uri = webkit_web_view_get_uri(windows[i]->view());
        // A view that has loaded nothing has a null URI, from which std::string must not be built;
        // as "" it fails the comparison instead.
        EXPECT_EQ(std::string(uri ? uri : ""), std::string(k_asset_origin) + "/" + wc.url);
    }
}

}  // namespace
}  // namespace orlavinth::platform::gtk
