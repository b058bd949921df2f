// The canvas: argument checks, geometry of lines, triangles and frames, and the
// hand-over to the scaler and the rasteriser.
#include "PxCanvas.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <new>

#include "PxImage.h"
#include "draw/PxRaster.h"
#include "draw/PxScale.h"

namespace {

// Writes the low byte of each component in the order a pixel sits in memory (blue, green, red), so
// the fill routines can copy the three bytes as they are.
void ToBgr(const CPxRGB& c, unsigned char bgr[3]) {
    bgr[0] = static_cast<unsigned char>(c.b);
    bgr[1] = static_cast<unsigned char>(c.g);
    bgr[2] = static_cast<unsigned char>(c.r);
}

bool Drawable(const CPxImageData24* img) {
    return img && !img->IsEmpty();
}

// The sum is computed in double, so a coordinate such as INT_MAX gets its centre without int
// overflow.
PxPointF Centre(int x, int y) {
    return PxPointF{x + 0.5, y + 0.5};
}

PxClip ClipOf(const CPxCanvas24& canvas) {
    return PxClip{canvas.m_nClipLeft, canvas.m_nClipTop, canvas.m_nClipRight, canvas.m_nClipBottom};
}

}  // namespace

// The clip starts as the whole int range, so until SetClip the picture's own bounds are the only
// limit.
CPxCanvas24::CPxCanvas24(CPxImageData24* image)
    : m_pImage(image),
      m_nClipLeft(INT_MIN),
      m_nClipTop(INT_MIN),
      m_nClipRight(INT_MAX),
      m_nClipBottom(INT_MAX) {}
CPxCanvas24::~CPxCanvas24() {}

// The values are stored as given, with no ordering or clamping here.
void CPxCanvas24::SetClip(int left, int top, int right, int bottom) {
    m_nClipLeft = left;
    m_nClipTop = top;
    m_nClipRight = right;
    m_nClipBottom = bottom;
}

void CPxCanvas24::ResetClip() {
    SetClip(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
}

int CPxCanvas24::DrawImage(CPxImageData24* src, int x, int y, int width, int height) {
    if (!src)
        return PX_E_ARGUMENT;
    // This check comes before the aliasing test: two empty pictures both have null data and would
    // otherwise count as the same pixels.
    if (!Drawable(m_pImage) || src->IsEmpty() || width <= 0 || height <= 0)
        return PX_OK;
    // Drawing a picture into itself would read pixels already overwritten.
    if (src->GetData() == m_pImage->GetData())
        return PX_E_ARGUMENT;
    try {
        PxScaleInto(*src, *m_pImage, ClipOf(*this), x, y, width, height);
    } catch (const std::bad_alloc&) {
        return PX_E_NOMEM;  // the tap tables, at most a few rows long, could not be had
    }
    return PX_OK;
}

int CPxCanvas24::DrawLine(int x1, int y1, int x2, int y2, int lineWidth, const CPxRGB& color) {
    if (!Drawable(m_pImage))
        return PX_OK;
    // The differences are taken in double because x2 - x1 can overflow int, for example INT_MAX -
    // INT_MIN.
    const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len == 0)
        return PX_OK;
    const double half = (lineWidth < 1 ? 1 : lineWidth) / 2.0;
    // Unit direction times half the width (ux, uy), and its normal (-uy, ux).
    const double ux = dx / len * half, uy = dy / len * half;
    const PxPointF a = Centre(x1, y1), b = Centre(x2, y2);
    // Example: (0,0) to (4,0) with width 1 gives ux = 0.5 and uy = 0, so the corners are (0,1),
    // (5,1), (5,0), (0,0): exactly pixels 0..4 of row 0.
    const PxPointF quad[4] = {{a.x - ux - uy, a.y - uy + ux},
                              {b.x + ux - uy, b.y + uy + ux},
                              {b.x + ux + uy, b.y + uy - ux},
                              {a.x - ux + uy, a.y - uy - ux}};
    unsigned char bgr[3];
    ToBgr(color, bgr);
    PxFillConvex(*m_pImage, ClipOf(*this), quad, 4, bgr);
    return PX_OK;
}

int CPxCanvas24::DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, const CPxRGB& color) {
    if (!Drawable(m_pImage))
        return PX_OK;
    const PxPointF tri[3] = {Centre(x1, y1), Centre(x2, y2), Centre(x3, y3)};
    unsigned char bgr[3];
    ToBgr(color, bgr);
    PxFillConvex(*m_pImage, ClipOf(*this), tri, 3, bgr);
    return PX_OK;
}

int CPxCanvas24::DrawFrame(int x1, int y1, int x2, int y2, int thickness, const CPxRGB& color) {
    if (!Drawable(m_pImage))
        return PX_OK;
    // 64-bit values keep ++r and ++b at INT_MAX, and 2 * k, from overflowing.
    std::int64_t l = x1, r = x2, t = y1, b = y2;
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    ++r;  // both corners are included: [l, r) x [t, b)
    ++b;
    const std::int64_t k = thickness < 1 ? 1 : thickness;
    unsigned char bgr[3];
    ToBgr(color, bgr);
    const PxClip clip = ClipOf(*this);
    // Example: x1 = 0 and x2 = 3 give a width of 4, so a thickness of 2 fills the whole rectangle.
    if (2 * k >= r - l || 2 * k >= b - t) {
        PxFillRect(*m_pImage, clip, l, t, r, b, bgr);
        return PX_OK;
    }
    // The side bands run only from t + k to b - k, so no pixel is written by two bands.
    PxFillRect(*m_pImage, clip, l, t, r, t + k, bgr);          // top
    PxFillRect(*m_pImage, clip, l, b - k, r, b, bgr);          // bottom
    PxFillRect(*m_pImage, clip, l, t + k, l + k, b - k, bgr);  // left
    PxFillRect(*m_pImage, clip, r - k, t + k, r, b - k, bgr);  // right
    return PX_OK;
}
