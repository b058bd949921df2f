// A picture that keeps summed-area tables of itself for shrunk drawing.
#ifndef PIXMERE_PXSHRINK_H
#define PIXMERE_PXSHRINK_H

#include <cstddef>
#include <memory>

#include "PxExport.h"
#include "PxImage.h"

struct PxShrinkTable;

// A 24-bit picture that the canvas shrinks at a fixed cost per target pixel, whatever
// the factor: each target pixel is the area average of the source under it, read
// from a summed-area table (the sums of the picture's pixels above and left of grid
// points every 2^k pixels). A table is made on demand, the first time the picture is
// drawn at a size that needs it, and kept: k is the largest with the grid at least
// four cells per target pixel (0, the exact average, below eight times smaller). A
// table takes 12 bytes per grid point: four times the picture at k = 0, a quarter of
// that for each step of k. Tables can be made while other threads draw the picture.
// A size change drops them; a caller that writes pixels afterwards calls FreeShrink.
class PX_EXPORT CPxShrinkImage24 : public CPxImageData24 {
public:
    explicit CPxShrinkImage24(CPxMemoryAllocator* allocator = nullptr);
    // Copies share the pixels, not the tables.
    CPxShrinkImage24(const CPxShrinkImage24& other);
    CPxShrinkImage24& operator=(const CPxShrinkImage24& other);
    ~CPxShrinkImage24() override;

    // Makes the table that drawing at width x height reads, unless it is there or that
    // size needs none (not smaller on both sides). Returns 0, or -10000 when its
    // memory cannot be had (the picture is then drawn by reading its pixels).
    int PrepareShrink(int width, int height);
    // Drops every table.
    void FreeShrink();
    // Returns the bytes the tables hold.
    std::size_t GetShrinkBytes() const;

    void ImageSizeChanged() override;

private:
    struct Tables;
    friend const PxShrinkTable* PxFindShrinkTable(const CPxShrinkImage24& image, int width,
                                                  int height);
    std::unique_ptr<Tables> m_pTables;
};

#endif
