// EXIF orientations: 2 mirrors left to right, 3 turns half round, 4 mirrors top to
// bottom; 5..8 swap the axes (5 transposes, 6 turns a quarter clockwise, 7 transposes
// the other diagonal, 8 turns a quarter counter-clockwise).
#include "draw/PxOrient.h"

#include <algorithm>
#include <cstring>

#include "PxImage.h"

namespace {

void Swap3(unsigned char* a, unsigned char* b) {
    for (int c = 0; c < 3; ++c)
        std::swap(a[c], b[c]);
}

void MirrorRow(unsigned char* row, int w) {
    for (int l = 0, r = w - 1; l < r; ++l, --r)
        Swap3(row + 3 * l, row + 3 * r);
}

// Tiles keep both the rows read and the rows written in cache.
constexpr int kTile = 32;

}  // namespace

void PxOrientInPlace(CPxImageData24& image, int orientation) {
    const int w = image.GetWidth(), h = image.GetHeight();
    if (image.IsEmpty() || (orientation != 2 && orientation != 3 && orientation != 4))
        return;
    if (orientation == 2) {
        for (int y = 0; y < h; ++y)
            MirrorRow(image.GetScanLine(y), w);
        return;
    }
    const std::size_t bytes = 3 * static_cast<std::size_t>(w);
    for (int t = 0, b = h - 1; t <= b; ++t, --b) {
        unsigned char* top = image.GetScanLine(t);
        unsigned char* bottom = image.GetScanLine(b);
        if (t != b)
            std::swap_ranges(top, top + bytes, bottom);
        if (orientation == 3) {
            MirrorRow(top, w);
            if (t != b)
                MirrorRow(bottom, w);
        }
    }
}

void PxOrientTransposed(const CPxImageData24& src, CPxImageData24& dst, int orientation) {
    if (!PxOrientationTransposes(orientation) || src.IsEmpty() || dst.IsEmpty())
        return;
    const int sw = src.GetWidth(), sh = src.GetHeight();
    // Upright pixel (x, y) is stored pixel (column cy, row cx), where a flag turns
    // the index around: orientation 6 flips the rows, 8 the columns, 7 both.
    const bool flipRow = orientation == 6 || orientation == 7;
    const bool flipCol = orientation == 7 || orientation == 8;
    const int dw = sh, dh = sw;
    for (int y0 = 0; y0 < dh; y0 += kTile) {
        const int y1 = std::min(dh, y0 + kTile);
        for (int x0 = 0; x0 < dw; x0 += kTile) {
            const int x1 = std::min(dw, x0 + kTile);
            for (int y = y0; y < y1; ++y) {
                const int col = flipCol ? sw - 1 - y : y;
                unsigned char* out = dst.GetScanLine(y) + 3 * x0;
                for (int x = x0; x < x1; ++x, out += 3) {
                    const int row = flipRow ? sh - 1 - x : x;
                    std::memcpy(out, src.GetScanLine(row) + 3 * col, 3);
                }
            }
        }
    }
}
