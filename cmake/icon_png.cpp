// Build tool: writes the application icon as a square PNG of the given size, for the installers.
//   icon_png SIZE FILE
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/linux/app_icon_drawing.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: icon_png SIZE FILE\n", stderr);
        return 2;
    }
    const int size = std::atoi(argv[1]);
    // atoi gives 0 for text without a leading number, so "abc" is refused here together with 0 and
    // negative sizes.
    if (size <= 0) {
        std::fprintf(stderr, "icon_png: not a size: %s\n", argv[1]);
        return 2;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    // The drawing is laid out on a square of k_app_icon_size units. A size twice that gives a
    // scale of 2, and the icon fills the image at each size.
    const double scale = static_cast<double>(size) / orlavinth::platform::k_app_icon_size;
    cairo_scale(cr, scale, scale);
    orlavinth::platform::draw_app_icon(cr);
    cairo_destroy(cr);
    // Cairo keeps errors on the surface, so a surface that could not be created also shows up in
    // this status.
    const cairo_status_t written = cairo_surface_write_to_png(surface, argv[2]);
    cairo_surface_destroy(surface);
    if (written != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "icon_png: cannot write %s: %s\n", argv[2], cairo_status_to_string(written));
        return 1;
    }
    return 0;
}
