// What the benches that draw a screen's frame with cairo share: pictures copied for
// cairo, colours, and a framed picture drawn as the screen draws it.
#ifndef BENCH_IMAGING_BENCHCAIRO_H
#define BENCH_IMAGING_BENCHCAIRO_H

#include <cairo.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Pixmere.h"

// A cairo copy of a 24-bit picture.
inline cairo_surface_t* CairoCopy(const CPxImageData24& image) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.GetWidth(), image.GetHeight());
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image.GetHeight(); ++y) {
        const unsigned char* s = image.GetScanLine(y);
        auto* t = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < image.GetWidth(); ++x)
            t[x] = 0xFF000000u | (unsigned(s[3 * x + 2]) << 16) | (unsigned(s[3 * x + 1]) << 8) |
                   s[3 * x];
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

inline void SetColor(cairo_t* cr, const CPxRGB& c) {
    cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

// `picture` scaled bilinearly into the box, then the frame's four bands inside the box,
// set without blending (none when `frame` is 0).
inline void DrawFramedPicture(cairo_t* cr, cairo_surface_t* picture, int x, int y, int width,
                              int height, int frame, const CPxRGB& frameColor) {
    cairo_save(cr);
    cairo_rectangle(cr, x, y, width, height);
    cairo_translate(cr, x, y);
    cairo_scale(cr, double(width) / cairo_image_surface_get_width(picture),
                double(height) / cairo_image_surface_get_height(picture));
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_fill(cr);
    cairo_restore(cr);
    if (frame <= 0)
        return;
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    SetColor(cr, frameColor);
    const int f = std::min(frame, std::min(width, height) / 2 + 1);
    cairo_rectangle(cr, x, y, width, f);
    cairo_rectangle(cr, x, y + height - f, width, f);
    cairo_rectangle(cr, x, y + f, f, height - 2 * f);
    cairo_rectangle(cr, x + width - f, y + f, f, height - 2 * f);
    cairo_fill(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
}

#endif
