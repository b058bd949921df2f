// Shrunk drawing from summed-area tables. The integral of a picture that is constant
// over each cell is, at any point, the bilinear interpolation of its table, so the sum
// under a target pixel's footprint is four such samples. Neighbouring target pixels
// share their footprints' corners: each row of corners is sampled once and kept for
// the next row, which makes the cost about one sample per target pixel at any factor.
// A row of corners is interpolated first along x in the two table rows around it
// (rows shared with the previous row of corners are kept), then along y.
#include "draw/PxShrinkTable.h"

#include <algorithm>
#include <cmath>

#include "PxImage.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PX_HAVE_SHRINK_SSE 1
#endif

namespace {

constexpr int kFracBits = 8;
constexpr std::uint32_t kFracOne = 1u << kFracBits;

// One footprint edge: the cell it falls in, where in it (in 1/256 of the cell, 256
// at the far side of the last cell), and that place in source pixels.
struct Edge {
    int cell;
    std::uint32_t frac;
    double pos;
};

// Edges t0..t1 (inclusive) of a target extent `dn` showing `sn` source pixels, at source
// position t sn / dn, on cells of 2^shift pixels.
void FindEdges(std::vector<Edge>& edges, std::int64_t sn, std::int64_t dn, int shift,
               std::int64_t t0, std::int64_t t1) {
    const std::int64_t last = (sn - 1) >> shift;
    edges.resize(static_cast<std::size_t>(t1 - t0 + 1));
    for (std::int64_t t = t0; t <= t1; ++t) {
        const std::int64_t at = t * sn;  // the position times dn
        const std::int64_t cell = std::min((at / dn) >> shift, last);
        const std::int64_t lo = cell << shift, size = std::min(sn, (cell + 1) << shift) - lo;
        const double f = static_cast<double>(at - lo * dn) / (static_cast<double>(dn) * size);
        const auto q = static_cast<std::uint32_t>(std::lround(f * kFracOne));
        edges[static_cast<std::size_t>(t - t0)] = {static_cast<int>(cell), q,
                                                   lo + static_cast<double>(q) * size / kFracOne};
    }
}

// One table row interpolated at every edge along x, times 256 (modulo 2^32).
void RowAtEdgesScalar(const std::uint32_t* row, const Edge* ex, std::size_t count,
                      std::uint32_t* out) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t* p = row + 3 * ex[i].cell;
        const std::uint32_t f = ex[i].frac;
        for (int c = 0; c < 3; ++c)
            out[3 * i + c] = (p[c] << kFracBits) + f * (p[3 + c] - p[c]);
    }
}

#ifdef PX_HAVE_SHRINK_SSE
// The same four values at a time (the fourth overwritten by the next edge); `out` has
// one spare value.
__attribute__((target("sse4.1"))) void RowAtEdgesSse41(const std::uint32_t* row, const Edge* ex,
                                                       std::size_t count, std::uint32_t* out) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t* p = row + 3 * ex[i].cell;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3));
        const __m128i d =
            _mm_mullo_epi32(_mm_sub_epi32(b, a), _mm_set1_epi32(static_cast<int>(ex[i].frac)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i),
                         _mm_add_epi32(_mm_slli_epi32(a, kFracBits), d));
    }
}
#endif

void RowAtEdges(const std::uint32_t* row, const Edge* ex, std::size_t count, std::uint32_t* out) {
#ifdef PX_HAVE_SHRINK_SSE
    static const bool sse41 = (__builtin_cpu_init(), __builtin_cpu_supports("sse4.1"));
    if (sse41) {
        RowAtEdgesSse41(row, ex, count, out);
        return;
    }
#endif
    RowAtEdgesScalar(row, ex, count, out);
}

// Table rows interpolated at the edges, keyed by table row: a row of corners reads two,
// and the next one often reads the lower of them again.
class EdgeRows {
public:
    EdgeRows(const PxShrinkTable& table, const std::vector<Edge>& ex)
        : m_Table(table), m_Ex(ex), m_Size(3 * ex.size() + 1) {
        for (std::vector<std::uint32_t>& r : m_Rows)
            r.resize(m_Size);
    }

    const std::uint32_t* Get(int row) {
        int slot = 0;
        for (int s = 0; s < 3; ++s) {
            if (m_Key[s] == row) {
                m_Used[s] = ++m_Clock;
                return m_Rows[s].data();
            }
            if (m_Used[s] < m_Used[slot])
                slot = s;
        }
        RowAtEdges(m_Table.sums.data() + 3 * static_cast<std::size_t>(m_Table.cols) * row,
                   m_Ex.data(), m_Ex.size(), m_Rows[slot].data());
        m_Key[slot] = row;
        m_Used[slot] = ++m_Clock;
        return m_Rows[slot].data();
    }

private:
    const PxShrinkTable& m_Table;
    const std::vector<Edge>& m_Ex;
    std::size_t m_Size;
    std::vector<std::uint32_t> m_Rows[3];
    int m_Key[3] = {-1, -1, -1};
    long m_Used[3] = {0, 0, 0};
    long m_Clock = 0;
};

// The integral up to each corner of a row of edges, times 2^16 (modulo 2^32).
void CornerRow(EdgeRows& rows, const Edge& ey, std::size_t m, std::uint32_t* __restrict out) {
    const std::uint32_t* __restrict a = rows.Get(ey.cell);
    const std::uint32_t* __restrict b = ey.frac != 0 ? rows.Get(ey.cell + 1) : a;
    const std::uint32_t f = ey.frac;
    for (std::size_t k = 0; k < m; ++k)
        out[k] = (a[k] << kFracBits) + f * (b[k] - a[k]);
}

#ifdef PX_HAVE_SHRINK_SSE
// The corners of a row in one pass: per edge one load from each of the two table
// rows around it brings both of its cells' sums, interpolated along y, then along x.
// `out` has one spare value.
__attribute__((target("avx2"))) void CornerRowAvx2(const PxShrinkTable& table, const Edge& ey,
                                                   const std::vector<Edge>& ex,
                                                   std::uint32_t* out) {
    const std::size_t stride = 3 * static_cast<std::size_t>(table.cols);
    const std::uint32_t* r0 = table.sums.data() + stride * static_cast<std::size_t>(ey.cell);
    const std::uint32_t* r1 = r0 + stride;
    const __m256i fy = _mm256_set1_epi32(static_cast<int>(ey.frac));
    const __m256i next = _mm256_setr_epi32(3, 4, 5, 6, 7, 7, 7, 7);
    const Edge* e = ex.data();
    for (std::size_t i = 0; i < ex.size(); ++i) {
        const std::size_t at = 3 * static_cast<std::size_t>(e[i].cell);
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + at));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + at));
        const __m256i v = _mm256_add_epi32(_mm256_slli_epi32(a, kFracBits),
                                           _mm256_mullo_epi32(_mm256_sub_epi32(b, a), fy));
        const __m256i d = _mm256_sub_epi32(_mm256_permutevar8x32_epi32(v, next), v);
        const __m256i t =
            _mm256_add_epi32(_mm256_slli_epi32(v, kFracBits),
                             _mm256_mullo_epi32(d, _mm256_set1_epi32(static_cast<int>(e[i].frac))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i), _mm256_castsi256_si128(t));
    }
}
#endif

// One target row: each value the box sum between four corners (exact: below 2^32),
// times its footprint's reciprocal. Rounds half to even, in SIMD and scalar alike.
void EmitRow(const std::uint32_t* __restrict above, const std::uint32_t* __restrict below,
             const float* __restrict rx, float ry, std::size_t m, unsigned char* __restrict out) {
    std::size_t k = 0;
#ifdef PX_HAVE_SHRINK_SSE
    const __m128 vry = _mm_set1_ps(ry);
    auto four = [&](std::size_t i) {
        const auto at = [](const std::uint32_t* p) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        };
        const __m128i s = _mm_sub_epi32(_mm_sub_epi32(at(below + i + 3), at(below + i)),
                                        _mm_sub_epi32(at(above + i + 3), at(above + i)));
        const __m128 v = _mm_cvtepi32_ps(_mm_srli_epi32(s, 1));
        return _mm_cvtps_epi32(_mm_mul_ps(_mm_mul_ps(v, _mm_loadu_ps(rx + i)), vry));
    };
    for (; k + 16 <= m; k += 16) {
        const __m128i lo = _mm_packs_epi32(four(k), four(k + 4));
        const __m128i hi = _mm_packs_epi32(four(k + 8), four(k + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; k < m; ++k) {
        const std::uint32_t s = (below[k + 3] - below[k]) - (above[k + 3] - above[k]);
        const float v = static_cast<float>(static_cast<std::int32_t>(s >> 1)) * rx[k] * ry;
        out[k] = static_cast<unsigned char>(std::min(std::nearbyint(v), 255.0f));
    }
}

}  // namespace

int PxShrinkShift(std::int64_t sw, std::int64_t sh, std::int64_t w, std::int64_t h) {
    int shift = 0;
    while (shift < 30 && (w << (shift + 3)) <= sw && (h << (shift + 3)) <= sh)
        ++shift;
    return shift;
}

bool PxShrinkApplies(std::int64_t sw, std::int64_t sh, std::int64_t w, std::int64_t h) {
    if (w <= 0 || h <= 0 || w >= sw || h >= sh)
        return false;
    const int shift = PxShrinkShift(sw, sh, w, h);
    if (shift < 2)
        return false;
    return static_cast<double>(sw) * static_cast<double>(sh) <
           64.0 * static_cast<double>(w << shift) * static_cast<double>(h << shift);
}

std::size_t PxShrinkTableBytes(int sw, int sh, int shift) {
    const std::size_t cols = static_cast<std::size_t>((sw - 1) >> shift) + 2;
    const std::size_t rows = static_cast<std::size_t>((sh - 1) >> shift) + 2;
    return (3 * cols * rows + 8) * sizeof(std::uint32_t);
}

void PxMakeShrinkTable(const CPxImageData24& src, int shift, PxShrinkTable& table) {
    const int sw = src.GetWidth(), sh = src.GetHeight();
    const int cells = ((sw - 1) >> shift) + 1;
    table.shift = shift;
    table.cols = cells + 1;
    table.rows = ((sh - 1) >> shift) + 2;
    const std::size_t stride = 3 * static_cast<std::size_t>(table.cols);
    table.sums.assign(stride * static_cast<std::size_t>(table.rows) + 8, 0u);
    // Per cell of a row, the sum of its column of pixels from the top so far (wrapping),
    // and as a value (times 4 / 4^shift) when last taken.
    std::vector<std::uint32_t> acc(3 * static_cast<std::size_t>(cells), 0u);
    std::vector<std::uint32_t> taken(acc.size(), 0u);
    const int down = 2 * shift - 2;  // 4 / 4^shift as a shift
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
        // The cells of this row: what the column sums grew by since the last grid row.
        for (std::size_t i = 0; i < acc.size(); ++i) {
            const std::uint32_t sum = acc[i] - taken[i];
            taken[i] = acc[i];
            const std::uint32_t value =
                down < 0 ? sum << -down : (sum + ((1u << down) >> 1)) >> down;
            out[i + 3] = out[i + 3 - stride] + (out[i] - out[i - stride]) + value;
        }
    }
}

void PxShrinkFromTable(const PxShrinkTable& table, std::int64_t sw, std::int64_t sh,
                       CPxImageData24& dst, std::int64_t x, std::int64_t y, std::int64_t w,
                       std::int64_t h, std::int64_t cx0, std::int64_t cy0, std::int64_t cx1,
                       std::int64_t cy1) {
    std::vector<Edge> ex, ey;
    FindEdges(ex, sw, w, table.shift, cx0 - x, cx1 - x);
    FindEdges(ey, sh, h, table.shift, cy0 - y, cy1 - y);
    const std::size_t n = static_cast<std::size_t>(cx1 - cx0), m = 3 * n;
    // A value's scale: 2^16 for the two fractions, 4 / 4^shift for the cells, 1/2 for the
    // signed conversion; each footprint as its quantised edges give it, so that a flat
    // colour stays exactly flat.
    const double unit = 65536.0 * std::ldexp(1.0, 2 - 2 * table.shift) / 2.0;
    std::vector<float> rx(m);
    for (std::size_t i = 0; i < n; ++i)
        rx[3 * i] = rx[3 * i + 1] = rx[3 * i + 2] =
            static_cast<float>(1.0 / ((ex[i + 1].pos - ex[i].pos) * unit));
    EdgeRows rows(table, ex);
    std::vector<std::uint32_t> above(m + 4), below(m + 4);
#ifdef PX_HAVE_SHRINK_SSE
    static const bool avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#else
    const bool avx2 = false;
#endif
    const auto corners = [&](const Edge& e, std::uint32_t* out) {
#ifdef PX_HAVE_SHRINK_SSE
        if (avx2) {
            CornerRowAvx2(table, e, ex, out);
            return;
        }
#endif
        CornerRow(rows, e, m + 3, out);
    };
    corners(ey[0], above.data());
    for (std::size_t j = 1; j < ey.size(); ++j) {
        corners(ey[j], below.data());
        const float ry = static_cast<float>(1.0 / (ey[j].pos - ey[j - 1].pos));
        EmitRow(
            above.data(), below.data(), rx.data(), ry, m,
            dst.GetScanLine(static_cast<int>(cy0 + static_cast<std::int64_t>(j) - 1)) + 3 * cx0);
        above.swap(below);
    }
}
