// Coverage rasterisation. Each pixel row is cut by four sub-scanlines; on each, the
// polygon's span becomes a run of horizontal sample positions (four per pixel).
// Pixels inside every run are filled solid; only those along the edges have their
// samples counted and are blended, so the work follows the visible edge length.
#include "draw/PxRaster.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "PxImage.h"

namespace {

constexpr int kSub = 4;  // samples per pixel along each axis
static_assert(kSub == 4, "sample counts are divided by shifts");
constexpr int kRun = 32;  // pixels per copy of the prepared colour

#if defined(__GNUC__)
#define PX_RASTER_INLINE inline __attribute__((always_inline))
#else
#define PX_RASTER_INLINE inline
#endif

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define PX_HAVE_AVX2_RASTER 1
#endif

// Vectors of doubles need the arithmetic of doubles (no wider intermediate values).
#if defined(__GNUC__) && defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ == 0
#define PX_RASTER_VECTORS 1
// The four sub-scanlines of a row, one per lane.
typedef double PxV4d __attribute__((vector_size(4 * sizeof(double))));
typedef long long PxV4l __attribute__((vector_size(4 * sizeof(long long))));
#endif

// A side of the polygon that is not horizontal (those meet no sub-scanline).
struct Edge {
    double ax, ay, dx, dy;  // from corner a by (dx, dy), as given
    double ylo, yhi;        // crosses the lines ylo <= y < yhi
};

// The visible pixels and the polygon's rows among them.
struct Job {
    unsigned char* data;
    int height, lineBytes;
    std::int64_t X0, W;
    int y0, y1;
    Edge edges[4];
    int count;
};

// Each sub-scanline's run of inside samples [a[s], b[s]) on row `y`, clamped to the
// samples [first, last); empty runs are [0, 0). The polygon's span on a line is
// [left, right) of the sides it crosses, convexity making it one interval. The four
// lines go side by side so that they fill the lanes of one vector.
PX_RASTER_INLINE void RowRuns(const Job& job, int y, double first, double last, long long a[kSub],
                              long long b[kSub]) {
#ifdef PX_RASTER_VECTORS
    // Selected by masks: a branch per side and line would be mispredicted often.
    const PxV4d sy = static_cast<double>(y) + PxV4d{0.125, 0.375, 0.625, 0.875};
    PxV4d vl = PxV4d{} + HUGE_VAL, vr = PxV4d{} - HUGE_VAL;
    for (int i = 0; i < job.count; ++i) {
        const Edge& e = job.edges[i];
        const PxV4d x = e.ax + (sy - e.ay) * e.dx / e.dy;
        const PxV4l in = (e.ylo <= sy) & (e.yhi > sy);
        const PxV4l tl = in & (x < vl), tr = in & (vr < x);
        vl = (PxV4d)(((PxV4l)x & tl) | ((PxV4l)vl & ~tl));
        vr = (PxV4d)(((PxV4l)x & tr) | ((PxV4l)vr & ~tr));
    }
    double l[kSub], r[kSub];
    std::memcpy(l, &vl, sizeof l);
    std::memcpy(r, &vr, sizeof r);
#else
    double sy[kSub], l[kSub], r[kSub];
    for (int s = 0; s < kSub; ++s) {
        sy[s] = y + (s + 0.5) / kSub;
        l[s] = HUGE_VAL;
        r[s] = -HUGE_VAL;
    }
    for (int i = 0; i < job.count; ++i) {
        const Edge& e = job.edges[i];
        for (int s = 0; s < kSub; ++s) {
            const double x = e.ax + (sy[s] - e.ay) * e.dx / e.dy;
            const bool in = e.ylo <= sy[s] && e.yhi > sy[s];
            l[s] = in && x < l[s] ? x : l[s];
            r[s] = in && r[s] < x ? x : r[s];
        }
    }
#endif
    for (int s = 0; s < kSub; ++s) {
        // Samples sit at (i + 0.5) / kSub; those with l <= x < r are inside.
        const double sl = std::ceil(l[s] * kSub - 0.5), sr = std::ceil(r[s] * kSub - 0.5);
        const bool any = l[s] < r[s];
        a[s] = any ? static_cast<long long>(std::max(first, std::min(sl, last))) : 0;
        b[s] = any ? static_cast<long long>(std::max(first, std::min(sr, last))) : 0;
    }
}

// Which ends of the runs can fall inside a stretch of edge pixels: left of a solid
// middle only the starts, right of it only the ends, and both where there is none.
enum class Side { kLeft, kRight, kBoth };

// Blends the pixels [from, to) of `row` with the colour by their share of the runs'
// samples: a pixel x holds clamp(b - 4x) - clamp(a - 4x) samples of the run [a, b).
template <Side side>
PX_RASTER_INLINE void BlendEdge(unsigned char* row, long long from, long long to,
                                const long long a[kSub], const long long b[kSub],
                                const unsigned char bgr[3]) {
    unsigned char* p = row + 3 * from;
    for (long long x4 = from * kSub; x4 < to * kSub; x4 += kSub, p += 3) {
        long long cover = 0;  // 0..16 samples
        for (int s = 0; s < kSub; ++s) {
            if (side != Side::kLeft)
                cover += std::clamp<long long>(b[s] - x4, 0, kSub);
            else
                cover += kSub;
            if (side != Side::kRight)
                cover -= std::clamp<long long>(a[s] - x4, 0, kSub);
        }
        // d + (c - d) * cover / 16 rounded half away from zero, as a floor: ties go
        // up towards a brighter colour and down towards a darker one. 16 samples give
        // the colour, none leave the pixel.
        const int k = static_cast<int>(cover);
        for (int j = 0; j < 3; ++j) {
            const int d = p[j], c = bgr[j];
            p[j] = static_cast<unsigned char>(d - 256 + (((c - d) * k + 4104 - (c < d)) >> 4));
        }
    }
}

// Sets `count` pixels from `px` to the colour, through a prepared run of copies.
PX_RASTER_INLINE void FillRun(unsigned char* px, std::int64_t count, const unsigned char* pattern) {
    for (; count >= kRun; count -= kRun, px += 3 * kRun)
        std::memcpy(px, pattern, 3 * kRun);
    if (count > 0)
        std::memcpy(px, pattern, static_cast<std::size_t>(3 * count));
}

void PreparePattern(unsigned char* pattern, const unsigned char bgr[3]) {
    for (int i = 0; i < kRun; ++i)
        std::memcpy(pattern + 3 * i, bgr, 3);
}

PX_RASTER_INLINE void FillRows(const Job& job, const unsigned char* pattern) {
    // Runs are cut at pixel edges only, so a pixel's count of samples stays its own.
    const double firstSample = static_cast<double>(job.X0) * kSub;
    const double lastSample = static_cast<double>(job.W) * kSub;
    for (int y = job.y0; y < job.y1; ++y) {
        long long a[kSub], b[kSub];
        RowRuns(job, y, firstSample, lastSample, a, b);
        int lines = 0;
        long long lo = LLONG_MAX, hi = LLONG_MIN;        // pixels touched: [lo, hi)
        long long full0 = LLONG_MIN, full1 = LLONG_MAX;  // covered by every sample: [full0, full1)
        for (int s = 0; s < kSub; ++s) {
            // Runs are never negative: shifts divide by kSub.
            const bool in = a[s] < b[s];
            lines += in;
            lo = std::min(lo, in ? a[s] >> 2 : LLONG_MAX);
            hi = std::max(hi, in ? (b[s] + kSub - 1) >> 2 : LLONG_MIN);
            full0 = std::max(full0, in ? (a[s] + kSub - 1) >> 2 : LLONG_MIN);
            full1 = std::min(full1, in ? b[s] >> 2 : LLONG_MAX);
        }
        if (lines == 0)
            continue;
        if (lines < kSub || full0 >= full1)
            full0 = full1 = hi;  // no solid middle
        unsigned char* row = job.data + static_cast<long>(job.height - 1 - y) * job.lineBytes;
        // Only the pixels along the edges need their samples counted.
        if (full0 == hi) {
            BlendEdge<Side::kBoth>(row, lo, hi, a, b, pattern);
            continue;
        }
        BlendEdge<Side::kLeft>(row, lo, full0, a, b, pattern);
        FillRun(row + 3 * full0, full1 - full0, pattern);
        BlendEdge<Side::kRight>(row, full1, hi, a, b, pattern);
    }
}

// The same rows built for AVX2, chosen at run time where the processor has it: the
// four sub-scanlines of a row then share one register.
#ifdef PX_HAVE_AVX2_RASTER
__attribute__((target("avx2"))) void FillRowsAvx2(const Job& job, const unsigned char* pattern) {
    FillRows(job, pattern);
}
#endif

void FillRowsDefault(const Job& job, const unsigned char* pattern) {
    FillRows(job, pattern);
}

}  // namespace

void PxFillConvex(CPxImageData24& img, const PxClip& clip, const PxPointF* pts, int n,
                  const unsigned char bgr[3]) {
    // The visible columns [X0, W) and rows [Y0, H).
    const std::int64_t X0 = std::max<std::int64_t>(clip.x0, 0);
    const std::int64_t Y0 = std::max<std::int64_t>(clip.y0, 0);
    const std::int64_t W = std::min<std::int64_t>(clip.x1, img.m_nWidth);
    const std::int64_t H = std::min<std::int64_t>(clip.y1, img.m_nHeight);
    if (!img.m_pData || W <= X0 || H <= Y0 || n < 3 || n > 4)
        return;
    double minY = pts[0].y, maxY = pts[0].y, minX = pts[0].x, maxX = pts[0].x;
    for (int i = 1; i < n; ++i) {
        minY = std::min(minY, pts[i].y);
        maxY = std::max(maxY, pts[i].y);
        minX = std::min(minX, pts[i].x);
        maxX = std::max(maxX, pts[i].x);
    }
    Job job;
    job.y0 = static_cast<int>(std::max<double>(Y0, std::floor(minY)));
    job.y1 = static_cast<int>(std::min<double>(H, std::ceil(maxY)));
    if (job.y0 >= job.y1 || maxX <= X0 || minX >= W)
        return;
    job.data = img.m_pData;
    job.height = img.m_nHeight;
    job.lineBytes = img.GetLineBytes();
    job.X0 = X0;
    job.W = W;
    job.count = 0;
    for (int i = 0; i < n; ++i) {
        const PxPointF& a = pts[i];
        const PxPointF& b = pts[(i + 1) % n];
        if (a.y != b.y)
            job.edges[job.count++] = {
                a.x, a.y, b.x - a.x, b.y - a.y, std::min(a.y, b.y), std::max(a.y, b.y)};
    }
    unsigned char pattern[3 * kRun];
    PreparePattern(pattern, bgr);
#ifdef PX_HAVE_AVX2_RASTER
    if (__builtin_cpu_supports("avx2")) {
        FillRowsAvx2(job, pattern);
        return;
    }
#endif
    FillRowsDefault(job, pattern);
}

void PxFillRect(CPxImageData24& img, const PxClip& clip, std::int64_t x0, std::int64_t y0,
                std::int64_t x1, std::int64_t y1, const unsigned char bgr[3]) {
    x0 = std::max({x0, clip.x0, std::int64_t{0}});
    y0 = std::max({y0, clip.y0, std::int64_t{0}});
    x1 = std::min({x1, clip.x1, std::int64_t{img.m_nWidth}});
    y1 = std::min({y1, clip.y1, std::int64_t{img.m_nHeight}});
    if (!img.m_pData || x0 >= x1 || y0 >= y1)
        return;
    unsigned char pattern[3 * 32];
    PreparePattern(pattern, bgr);
    for (std::int64_t y = y0; y < y1; ++y)
        FillRun(img.GetScanLine(static_cast<int>(y)) + 3 * x0, x1 - x0, pattern);
}
