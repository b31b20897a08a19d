/*
 * Measures one line of dialog text with cairo, giving the advance width and the font's line
 * height.
 */
#include "platform/cocoa/DialogTextMetrics.h"

#include <cairo.h>

namespace platform::cocoa {

TextSize measureDialogText(const std::string& utf8, float pointSize) {
    // A one-pixel surface serves: only the font's metrics are read.
    static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, pointSize);
    cairo_font_extents_t font{};
    cairo_font_extents(cr, &font);
    cairo_text_extents_t text{};
    // Empty text keeps the zeroed extents: width 0, but still a full line height.
    if (!utf8.empty()) cairo_text_extents(cr, utf8.c_str(), &text);
    // Cairo keeps the first error in the context, so one check covers all the calls above.
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    if (!ok) return {};
    return TextSize{static_cast<float>(text.x_advance), static_cast<float>(font.ascent + font.descent)};
}

}  // namespace platform::cocoa
