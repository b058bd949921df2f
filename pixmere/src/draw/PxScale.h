// Scaled drawing of one picture into another.
#ifndef PIXMERE_PXSCALE_H
#define PIXMERE_PXSCALE_H

#include <cstdint>

#include "draw/PxRaster.h"

class CPxImageData24;

// Draws `src` scaled into the rectangle (x, y, w, h) of `dst`, clipped to `clip` and
// `dst`. Both pictures hold pixels and w, h are positive. Coordinates are 64-bit so
// that a rectangle anywhere in the int range needs no overflow checks. The taps of a
// target pixel follow from its index in the rectangle alone, so the clip never
// changes a pixel it lets through.
void PxScaleInto(const CPxImageData24& src, CPxImageData24& dst, const PxClip& clip, std::int64_t x,
                 std::int64_t y, std::int64_t w, std::int64_t h);

#endif
