// Summed-area tables of a picture and the shrunk drawing that reads them.
#ifndef PIXMERE_PXSHRINKTABLE_H
#define PIXMERE_PXSHRINKTABLE_H

#include <cstdint>
#include <vector>

#include "draw/PxRaster.h"

class CPxImageData24;
class CPxShrinkImage24;

// The sums of a picture's pixels over [0, X) x [0, Y) for grid points X, Y at every
// 2^shift source pixels (the last row and column at the picture's edge), 3 values per
// point, row by row from the top. Values wrap at 2^32: a box sum taken from them is
// exact as long as the true sum stays below 2^32.
struct PxShrinkTable {
    int shift = 0;
    int cols = 0;  // grid points per row: ceil(width / 2^shift) + 1
    int rows = 0;
    std::vector<std::uint32_t> sums;
};

// The grid step that drawing a sw x sh picture at w x h reads: the largest shift with
// at least four grid cells per target pixel on both axes, at least 0.
int PxShrinkShift(std::int64_t sw, std::int64_t sh, std::int64_t w, std::int64_t h);
// The table that drawing `image` at width x height reads, made on first use; null when
// that size needs none or its memory cannot be had.
const PxShrinkTable* PxFindShrinkTable(const CPxShrinkImage24& image, int width, int height);
// Fills `table` for `src` (not empty). Throws std::bad_alloc.
void PxMakeShrinkTable(const CPxImageData24& src, int shift, PxShrinkTable& table);
// Draws the picture of `table` (sw x sh) scaled into the rectangle (x, y, w, h) of
// `dst`, smaller on both axes, where it meets (cx0, cy0) - (cx1, cy1): each target pixel
// the average over its footprint of the picture as the table's grid sees it.
void PxShrinkFromTable(const PxShrinkTable& table, std::int64_t sw, std::int64_t sh,
                       CPxImageData24& dst, std::int64_t x, std::int64_t y, std::int64_t w,
                       std::int64_t h, std::int64_t cx0, std::int64_t cy0, std::int64_t cx1,
                       std::int64_t cy1);

#endif
