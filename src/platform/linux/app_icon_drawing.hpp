// The application's icon, teal curved lines on a rounded dark square, drawn on a 32 × 32 area: the window icon
// at start, and scaled for the installers' icons by a build tool.
#pragma once

#include <cairo.h>

#include <cmath>

namespace orlavinth::platform {

inline constexpr int k_app_icon_size = 32;

inline void draw_app_icon(cairo_t* cr) {
    constexpr double size = k_app_icon_size;
    const double r = 7.0;
    cairo_new_sub_path(cr);
    cairo_arc(cr, size - r, r, r, -M_PI / 2, 0);
    cairo_arc(cr, size - r, size - r, r, 0, M_PI / 2);
    cairo_arc(cr, r, size - r, r, M_PI / 2, M_PI);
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

}  // namespace orlavinth::platform
