// The default window icon, drawn once at start.
#include <cairo.h>
#include <gtk/gtk.h>

#include "platform/linux/app_icon_drawing.hpp"
#include "platform/linux/gobject.hpp"
#include "platform/tray.hpp"

namespace orlavinth::platform {

// One drawing serves both the default window icon and the PNG file. The window icon is set even
// when the file cannot be written, so an error from here concerns the file.
Result<std::filesystem::path> install_default_window_icon(const std::filesystem::path& png_path) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, k_app_icon_size, k_app_icon_size);
    cairo_t* cr = cairo_create(surface);
    draw_app_icon(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    // The pixbuf has its own copy of the pixels, so it outlives the surface destroyed below.
    const auto pixbuf =
        gtk::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_get_from_surface(surface, 0, 0, k_app_icon_size, k_app_icon_size));
    // The status is kept and tested later, so the surface is freed on both paths.
    const cairo_status_t written = cairo_surface_write_to_png(surface, png_path.c_str());
    cairo_surface_destroy(surface);
    if (pixbuf) gtk_window_set_default_icon(pixbuf.get());
    if (written != CAIRO_STATUS_SUCCESS)
        return Error("cannot write the window icon to " + png_path.string() + ": " + cairo_status_to_string(written));
    return png_path;
}

}  // namespace orlavinth::platform
