// A picture that keeps summed-area tables of itself for shrunk drawing.
#ifndef PIXMERE_PXSHRINK_H
#define PIXMERE_PXSHRINK_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "PxExport.h"
#include "PxImage.h"

struct PxShrinkTable;

// A 24-bit picture that the canvas draws shrunk more than two times (on both axes)
// cheaply, each target pixel still the area average of the source under it (nearer
// sizes are sampled bilinearly, as for any picture):
// - Drawn at the same size as last time, wholly inside the canvas, it is copied from a
//   shrunk copy kept from then: a still frame costs a copy per picture.
// - Drawn 16 or more times smaller, it is read from a summed-area table (the sums of
//   the picture's pixels above and left of grid points every 2^k pixels, k the largest
//   with at least four cells per target pixel, at least 2): a fixed cost per target
//   pixel whatever the factor. A table takes 12 bytes per grid point.
// - Nearer sizes read the picture's pixels under each target pixel.
// One copy and one table are kept, made on demand (also while other threads draw the
// picture), together within GetShrinkAllowance: a copy that does not fit is not kept.
// A size change drops them; a caller that writes pixels afterwards calls FreeShrink.
class PX_EXPORT CPxShrinkImage24 : public CPxImageData24 {
public:
    explicit CPxShrinkImage24(CPxMemoryAllocator* allocator = nullptr);
    // Copies share the pixels, not the tables.
    CPxShrinkImage24(const CPxShrinkImage24& other);
    CPxShrinkImage24& operator=(const CPxShrinkImage24& other);
    ~CPxShrinkImage24() override;

    // Makes the table that drawing at width x height reads, unless it is there or that
    // size needs none (not smaller on both sides). Returns 0, or PX_E_NOMEM when its
    // memory cannot be had (the picture is then drawn by reading its pixels).
    int PrepareShrink(int width, int height);
    // Drops every table and the shrunk copy.
    void FreeShrink();
    // Returns the most bytes a width x height picture keeps beside its pixels: a quarter
    // of theirs, or its table at the smallest grid step when that is more (a small
    // picture's grid edges weigh more), and a sixty-fourth for a copy kept beside it.
    static std::size_t GetShrinkAllowance(int width, int height);
    // Returns the bytes the table and the shrunk copy hold.
    std::size_t GetShrinkBytes() const;

    void ImageSizeChanged() override;

private:
    struct Tables;
    friend std::shared_ptr<const PxShrinkTable> PxFindShrinkTable(const CPxShrinkImage24& image,
                                                                  int width, int height);
    friend bool PxDrawShrunkCopy(const CPxShrinkImage24& image, CPxImageData24& dst, std::int64_t x,
                                 std::int64_t y, std::int64_t w, std::int64_t h, std::int64_t cx0,
                                 std::int64_t cy0, std::int64_t cx1, std::int64_t cy1,
                                 void (*make)(const CPxImageData24& image, CPxImageData24& copy));
    std::unique_ptr<Tables> m_pTables;
};

#endif
