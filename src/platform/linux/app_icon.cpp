// The default window icon: teal curved lines on a rounded dark square, drawn once at start.
#include <cairo.h>
#include <gtk/gtk.h>

#include <cmath>

#include "platform/linux/gobject.hpp"
#include "platform/tray.hpp"

namespace orlavinth::platform {
namespace {

constexpr int k_size = 32;

void draw_icon(cairo_t* cr) {
    const double r = 7.0;
    cairo_new_sub_path(cr);
    cairo_arc(cr, k_size - r, r, r, -M_PI / 2, 0);
    cairo_arc(cr, k_size - r, k_size - r, r, 0, M_PI / 2);
    cairo_arc(cr, r, k_size - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.11, 0.11, 0.12);
    cairo_fill(cr);

    cairo_set_source_rgb(cr, 0x31 / 255.0, 0x90 / 255.0, 0x93 / 255.0);
    cairo_set_line_width(cr, 2.2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 3; ++i) {
        const double y = 10.0 + 6.0 * i;
        cairo_move_to(cr, 7, y);
        cairo_curve_to(cr, 12, y - 4, 20, y + 4, 25, y);
        cairo_stroke(cr);
    }
}

}  // namespace

Result<std::filesystem::path> install_default_window_icon(const std::filesystem::path& png_path) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, k_size, k_size);
    cairo_t* cr = cairo_create(surface);
    draw_icon(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    const auto pixbuf = gtk::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_get_from_surface(surface, 0, 0, k_size, k_size));
    const cairo_status_t written = cairo_surface_write_to_png(surface, png_path.c_str());
    cairo_surface_destroy(surface);
    if (pixbuf) gtk_window_set_default_icon(pixbuf.get());
    if (written != CAIRO_STATUS_SUCCESS)
        return Error("cannot write the window icon to " + png_path.string() + ": " + cairo_status_to_string(written));
    return png_path;
}

}  // namespace orlavinth::platform
