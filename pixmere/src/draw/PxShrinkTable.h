// Summed-area tables of a picture and the shrunk drawing that reads them.
#ifndef PIXMERE_PXSHRINKTABLE_H
#define PIXMERE_PXSHRINKTABLE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "draw/PxRaster.h"

class CPxImageData24;
class CPxShrinkImage24;

// The picture cut into cells of 2^shift x 2^shift pixels (smaller at the right and
// bottom edges), each cell's value its pixels' sum times 4 / 4^shift (rounded: at most
// 1020), and the sums of those values over the cells above and left of each grid
// point, 3 per point, row by row from the top. The sums wrap at 2^32: what is taken
// from them stays exact as long as its true value does not pass 2^32.
struct PxShrinkTable {
    int shift = 0;
    int cols = 0;  // grid points per row: the cells per row plus one
    int rows = 0;
    std::vector<std::uint32_t> sums;  // with a few spare values at the end
};

// The grid step that drawing a sw x sh picture at w x h reads: the largest shift with
// at least four cells per target pixel on both axes, at least 0.
int PxShrinkShift(std::int64_t sw, std::int64_t sh, std::int64_t w, std::int64_t h);
// Whether drawing a sw x sh picture at w x h reads a table: smaller on both axes, with
// cells of at least 4 x 4 pixels (so a table costs at most a quarter of the picture;
// nearer sizes read the pixels, at most 256 per target pixel), and a target pixel
// covers fewer than 64 cells (its sum, times 2^16 for the fractions of its edges, stays
// below 2^32).
bool PxShrinkApplies(std::int64_t sw, std::int64_t sh, std::int64_t w, std::int64_t h);
// The table that drawing `image` at width x height reads, made on first use (replacing
// one of another step, and the copy when both would pass the picture's allowance); null
// when that size reads none or its memory cannot be had.
std::shared_ptr<const PxShrinkTable> PxFindShrinkTable(const CPxShrinkImage24& image, int width,
                                                       int height);
// The bytes of the table of a sw x sh picture at grid step 2^shift.
std::size_t PxShrinkTableBytes(int sw, int sh, int shift);
// Copies the part (cx0, cy0) - (cx1, cy1) of the rectangle (x, y, w, h) of `dst` from
// the copy of `image` shrunk to w x h, made first by `make` (given a picture of that size)
// when missing. Returns false, having drawn nothing, when no copy is kept for this
// drawing: the rectangle is not wholly inside `dst`, the copy would be more than a
// quarter of the picture, the size was not also the last one asked (a size that changes
// every frame would only add work), or memory is short.
bool PxDrawShrunkCopy(const CPxShrinkImage24& image, CPxImageData24& dst, std::int64_t x,
                      std::int64_t y, std::int64_t w, std::int64_t h, std::int64_t cx0,
                      std::int64_t cy0, std::int64_t cx1, std::int64_t cy1,
                      void (*make)(const CPxImageData24& image, CPxImageData24& copy));
// Fills `table` for `src` (not empty). Throws std::bad_alloc.
void PxMakeShrinkTable(const CPxImageData24& src, int shift, PxShrinkTable& table);
// Draws the picture of `table` (sw x sh) scaled into the rectangle (x, y, w, h) of
// `dst`, smaller on both axes, where it meets (cx0, cy0) - (cx1, cy1): each target pixel
// the average over its footprint of the picture as the table's cells see it. Throws
// std::bad_alloc.
void PxShrinkFromTable(const PxShrinkTable& table, std::int64_t sw, std::int64_t sh,
                       CPxImageData24& dst, std::int64_t x, std::int64_t y, std::int64_t w,
                       std::int64_t h, std::int64_t cx0, std::int64_t cy0, std::int64_t cx1,
                       std::int64_t cy1);

#endif
