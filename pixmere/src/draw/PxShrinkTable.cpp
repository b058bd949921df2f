// Shrunk drawing from summed-area tables. The integral of a picture that is constant
// over each grid cell is, at any point, the bilinear interpolation of its table, so
// the sum under a target pixel's footprint is four such samples. Neighbouring target
// pixels share their footprints' corners: each row of corners is sampled once and
// kept for the next row, which makes the cost about one sample per target pixel at
// any factor.
#include "draw/PxShrinkTable.h"

#include <algorithm>
#include <cmath>

#include "PxImage.h"

namespace {

// One footprint edge: the grid cell it falls in and where, in 1/65536 of the cell
// (65536 at the far edge of the last cell).
struct Edge {
    int cell;
    std::uint32_t frac;
};

// Edges t0..t1 (inclusive) of a target extent `dn` showing `sn` source pixels, at source
// position t sn / dn, on a grid of step 2^shift.
void FindEdges(std::vector<Edge>& edges, std::int64_t sn, std::int64_t dn, int shift,
               std::int64_t t0, std::int64_t t1) {
    const std::int64_t last = ((sn - 1) >> shift);
    edges.resize(static_cast<std::size_t>(t1 - t0 + 1));
    for (std::int64_t t = t0; t <= t1; ++t) {
        const std::int64_t at = t * sn;  // the position times dn
        const std::int64_t cell = std::min((at / dn) >> shift, last);
        const std::int64_t lo = cell << shift, hi = std::min(sn, (cell + 1) << shift);
        const double f = static_cast<double>(at - lo * dn) / (static_cast<double>(dn) * (hi - lo));
        edges[static_cast<std::size_t>(t - t0)] = {
            static_cast<int>(cell), static_cast<std::uint32_t>(std::lround(f * 65536))};
    }
}

// The integral up to the corners of one row of edges, times 2^32, for 3 channels.
// Written as S00 + fx dX + fy dY + fx fy P, where the differences dX, dY (column and
// row sums) and P (one cell's sum) are exact even though the table wraps: the result
// is then exact modulo 2^64, and so is any box sum taken from such results.
void SampleRow(const PxShrinkTable& table, const Edge& ey, const std::vector<Edge>& ex,
               std::uint64_t* out) {
    const std::uint32_t* r0 =
        table.sums.data() + 3 * static_cast<std::size_t>(table.cols) * ey.cell;
    const std::uint32_t* r1 = r0 + 3 * static_cast<std::size_t>(table.cols);
    const std::uint64_t fy = ey.frac;
    for (const Edge& e : ex) {
        const std::uint32_t* p0 = r0 + 3 * e.cell;
        const std::uint32_t* p1 = r1 + 3 * e.cell;
        const std::uint64_t fx = e.frac, fxy = fx * fy;
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t s00 = p0[c], dx = p0[3 + c] - s00, dy = p1[c] - s00;
            const std::uint32_t cell = p1[3 + c] - p1[c] - dx;
            out[c] = (std::uint64_t{s00} << 32) + ((dx * fx + dy * fy) << 16) + cell * fxy;
        }
        out += 3;
    }
}

}  // namespace

int PxShrinkShift(std::int64_t sw, std::int64_t sh, std::int64_t w, std::int64_t h) {
    int shift = 0;
    while (shift < 30 && (w << (shift + 3)) <= sw && (h << (shift + 3)) <= sh)
        ++shift;
    return shift;
}

void PxMakeShrinkTable(const CPxImageData24& src, int shift, PxShrinkTable& table) {
    const int sw = src.GetWidth(), sh = src.GetHeight();
    const int cells = ((sw - 1) >> shift) + 1;
    table.shift = shift;
    table.cols = cells + 1;
    table.rows = ((sh - 1) >> shift) + 2;
    const std::size_t stride = 3 * static_cast<std::size_t>(table.cols);
    table.sums.assign(stride * static_cast<std::size_t>(table.rows), 0u);
    // Per grid cell of a row, the sum of its column of pixels from the top so far.
    std::vector<std::uint32_t> acc(3 * static_cast<std::size_t>(cells), 0u);
    std::uint32_t* out = table.sums.data();
    for (int y = 0; y < sh; ++y) {
        const unsigned char* p = src.GetScanLine(y);
        if (shift == 0) {
            for (int i = 0; i < 3 * sw; ++i)
                acc[static_cast<std::size_t>(i)] += p[i];
        } else {
            for (int x = 0; x < sw; ++x) {
                std::uint32_t* a = &acc[3 * static_cast<std::size_t>(x >> shift)];
                a[0] += p[3 * x];
                a[1] += p[3 * x + 1];
                a[2] += p[3 * x + 2];
            }
        }
        if (((y + 1) & ((1 << shift) - 1)) != 0 && y + 1 != sh)
            continue;
        out += stride;
        for (std::size_t i = 0; i < acc.size(); ++i)
            out[i + 3] = out[i] + acc[i];
    }
}

void PxShrinkFromTable(const PxShrinkTable& table, std::int64_t sw, std::int64_t sh,
                       CPxImageData24& dst, std::int64_t x, std::int64_t y, std::int64_t w,
                       std::int64_t h, std::int64_t cx0, std::int64_t cy0, std::int64_t cx1,
                       std::int64_t cy1) {
    std::vector<Edge> ex, ey;
    FindEdges(ex, sw, w, table.shift, cx0 - x, cx1 - x);
    FindEdges(ey, sh, h, table.shift, cy0 - y, cy1 - y);
    const std::size_t n = static_cast<std::size_t>(cx1 - cx0);
    std::vector<std::uint64_t> above(3 * (n + 1)), below(3 * (n + 1));
    // Every footprint has the same area; a box sum times 2^32 is halved to fit the
    // signed conversion.
    const double scale = 2.0 * static_cast<double>(w) * static_cast<double>(h) /
                         (static_cast<double>(sw) * static_cast<double>(sh) * 4294967296.0);
    SampleRow(table, ey[0], ex, above.data());
    for (std::size_t j = 1; j < ey.size(); ++j) {
        SampleRow(table, ey[j], ex, below.data());
        unsigned char* out =
            dst.GetScanLine(static_cast<int>(cy0 + static_cast<std::int64_t>(j) - 1)) + 3 * cx0;
        const std::uint64_t* a = above.data();
        const std::uint64_t* b = below.data();
        for (std::size_t i = 0; i < 3 * n; ++i) {
            const std::uint64_t sum = (b[i + 3] - b[i]) - (a[i + 3] - a[i]);
            const double v = static_cast<double>(static_cast<std::int64_t>(sum >> 1)) * scale + 0.5;
            out[i] = static_cast<unsigned char>(std::min(v, 255.0));
        }
        above.swap(below);
    }
}
