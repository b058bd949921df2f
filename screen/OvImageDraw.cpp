/*
 * Keeps a screen's off-screen picture with its depth buffer, plus a background composed once into
 * m_BackScreen from a colour and an optional placed picture. MakeBackImage and ResizeScreen decode
 * the picture through LoadBackImage, FillBackColor lays the colour into m_BackScreen at the
 * surface size, and DrawBackImage places the picture over it. When OV_BACK_RELEASE_IMAGE is set,
 * the decoded picture is freed once it is composed and is decoded again at the next resize. Each
 * canvas update runs ClearRows, which copies or fills the background into the picture, and
 * ClearDepth, which fills the depth buffer only when it may hold other values. DrawImage then
 * copies the picture to a device context.
 */
#include "screen/OvImageDraw.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "foundation/OvReport.h"

namespace {

// Writes the colour into every pixel of a width x height block of rows lineBytes
// apart; the row padding is left as it is.
void FillRows(unsigned char* data, int width, int height, int lineBytes, const CPxRGB& colour) {
    // A null or empty block is a no-op, so an unallocated background or a zero-height band costs
    // nothing.
    if (data == nullptr || width <= 0 || height <= 0)
        return;
    unsigned char* first = data;
    // Only the first row is written pixel by pixel, in blue, green, red byte order; every other
    // row is a block copy of it.
    for (int c = 0; c < width; ++c) {
        first[3 * c] = static_cast<unsigned char>(colour.b);
        first[3 * c + 1] = static_cast<unsigned char>(colour.g);
        first[3 * c + 2] = static_cast<unsigned char>(colour.r);
    }
    const std::size_t rowBytes = 3u * static_cast<std::size_t>(width);
    for (int r = 1; r < height; ++r) {
        // The offset is computed in size_t so that tall pictures with wide lines cannot overflow
        // int.
        std::memcpy(data + static_cast<std::size_t>(r) * lineBytes, first, rowBytes);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle and sizing
// ---------------------------------------------------------------------------

COvImageDraw::COvImageDraw()
    : m_pControl(nullptr),
      m_nLineBytes(0),
      m_nBackFlags(0),
      m_Size{0, 0},
      m_Center{0, 0},
      m_pCanvas(new (std::nothrow) CPxCanvas24(&m_ZImage)),
      m_BackColor{0, 0, 0},
      m_nDrawMode(0),
      m_bPlainBack(false),
      m_bDepthNew(true),
      m_bHandedOut(false),
      m_nDepthResets(0) {}

COvImageDraw::~COvImageDraw() = default;

void COvImageDraw::SetGeometry(int width, int height) {
    m_Size = OV_SIZE(width, height);
    // Integer halves: a 5 x 3 surface has its centre at (2, 1).
    m_Center = OV_2DPOINT(width / 2, height / 2);
    const long long line = PxLineBytes(width);
    // A line too long for int is stored as 0, so the byte counts reported on failure are 0 rather
    // than wrapped.
    m_nLineBytes = line > INT_MAX ? 0 : static_cast<int>(line);
}

int COvImageDraw::Init(COvControl* control, int width, int height) {
    m_pControl = control;
    SetGeometry(width, height);
    m_bDepthNew = true;
    const int code = m_ZImage.NewImage(width, height);
    if (code != 0) {
        // The geometry is reset to 0 so that a later comparison with the window size sees a
        // mismatch and resizes again.
        SetGeometry(0, 0);
        return code;
    }
    return 0;
}

int COvImageDraw::ResizeScreen(int width, int height, const char* backImagePath) {
    // Freed first so that FillBackColor allocates it again at the new size.
    m_BackScreen.FreeData();
    SetGeometry(width, height);
    m_bDepthNew = true;
    if (m_ZImage.NewImage(width, height) != 0) {
        // Reported as rows times line bytes; for example, 600 rows of 2400 bytes gives 1440000.
        const long long bytes = static_cast<long long>(height) * m_nLineBytes;
        return ov::Report(m_pControl, "COvBackScreen", "ResizeScreen", OV_E_NOMEMORY, bytes,
                          ov::kFoundHere);
    }
    // Without a path there is no picture to decode again: the flag alone is no failure.
    const bool hasPath = backImagePath != nullptr && *backImagePath != '\0';
    // A picture is decoded again only when it was released after composing and a path is known;
    // otherwise the composed colour alone is used.
    if ((m_nBackFlags & OV_BACK_RELEASE_IMAGE) && m_BackImage.IsEmpty() && hasPath) {
        const int code = LoadBackImage(backImagePath);
        if (code != 0)
            return code;
    }
    FillBackColor();
    DrawBackImage(width, height);
    // Freed again after composing, keeping only m_BackScreen in memory until the next resize.
    if (m_nBackFlags & OV_BACK_RELEASE_IMAGE)
        m_BackImage.FreeData();
    return 0;
}

// ---------------------------------------------------------------------------
// Background
// ---------------------------------------------------------------------------

bool COvImageDraw::IsBlack() const {
    // Only the low byte of each channel counts, so higher bits in the fields do not make a colour
    // non-black.
    return (m_BackColor.r & 0xFF) == 0 && (m_BackColor.g & 0xFF) == 0 &&
           (m_BackColor.b & 0xFF) == 0;
}

int COvImageDraw::FillBackColor() {
    // Cleared first so that a failed allocation below leaves the flag false.
    m_bPlainBack = false;
    // Plain black with nothing to keep needs no background: ClearRows then zeroes the rows itself.
    if (IsBlack() && !(m_nBackFlags & OV_BACK_RELEASE_IMAGE) && m_BackImage.IsEmpty()) {
        m_BackScreen.FreeData();
        return 0;
    }
    // Reallocated only when the size changed or nothing is held; otherwise the existing memory is
    // filled again.
    if (m_BackScreen.GetWidth() != m_Size.width || m_BackScreen.GetHeight() != m_Size.height ||
        m_BackScreen.IsEmpty()) {
        if (m_BackScreen.NewImage(m_Size.width, m_Size.height) != 0) {
            // NOTE: without a composed background the canvas updates fill the plain
            // colour themselves (ClearCanvas), so the screen still shows its colour.
            const long long bytes = static_cast<long long>(m_Size.height) * m_nLineBytes;
            return ov::Report(m_pControl, "COvImageDraw", "FillBackColor", OV_E_NOMEMORY, bytes,
                              ov::kFoundHere);
        }
    }
    FillRows(m_BackScreen.GetData(), m_BackScreen.GetWidth(), m_BackScreen.GetHeight(),
             m_BackScreen.GetLineBytes(), m_BackColor);
    m_bPlainBack = true;
    return 0;
}

int COvImageDraw::DrawBackImage(int width, int height) {
    if (m_BackImage.IsEmpty()) {
        // Without a picture, black needs no work and any other colour needs just the colour fill.
        return IsBlack() ? 0 : FillBackColor();
    }
    if (m_BackScreen.GetWidth() != width || m_BackScreen.GetHeight() != height ||
        m_BackScreen.IsEmpty()) {
        FillBackColor();
    }
    // The fill above may have failed to allocate; the picture then has nothing to be drawn on.
    if (m_BackScreen.IsEmpty())
        return 0;
    // Once the picture is drawn over it, the background is no longer a plain colour, so ClearRows
    // copies it instead of filling.
    m_bPlainBack = false;
    CPxCanvas24 canvas(&m_BackScreen);
    const int w = m_BackImage.GetWidth();
    const int h = m_BackImage.GetHeight();
    switch (m_nDrawMode) {
        case OV_BACK_STRETCH:
            canvas.DrawImage(&m_BackImage, 0, 0, m_Size.width, m_Size.height);
            break;
        case OV_BACK_CENTRE:
            // For example, an 800 x 600 area and a 200 x 100 picture place it at (300, 250).
            canvas.DrawImage(&m_BackImage, width / 2 - w / 2, height / 2 - h / 2, w, h);
            break;
        case OV_BACK_LOWER_LEFT:
            canvas.DrawImage(&m_BackImage, 0, m_Size.height - h, w, h);
            break;
        case OV_BACK_TILE:
            // Column by column; the products stay in 64 bits for any area.
            for (long long x = 0; x < width; x += w) {
                for (long long y = 0; y < height; y += h) {
                    canvas.DrawImage(&m_BackImage, static_cast<int>(x), static_cast<int>(y), w, h);
                }
            }
            break;
        default:
            break;  // an unknown placement leaves the plain colour
    }
    return 0;
}

int COvImageDraw::LoadBackImage(const char* path) {
    // Of the flags, only OV_BACK_LOAD_OPTION is passed on to the decoder.
    const int option = (m_nBackFlags & OV_BACK_LOAD_OPTION) ? OV_BACK_LOAD_OPTION : 0;
    const int code = m_BackImage.LoadImageA(path, nullptr, option);
    if (code != 0) {
        ov::Report(m_pControl, "COvImageDraw", "MakeBackImage", code, path, ov::kFoundHere);
        // With the release flag cleared, the resize path no longer tries to decode again a path
        // that just failed.
        m_nBackFlags &= ~OV_BACK_RELEASE_IMAGE;
    }
    return code;
}

int COvImageDraw::MakeBackImage(int drawMode, int flags, const char* path, int width, int height) {
    // Stored before decoding, so the flags and placement stand even when decoding fails.
    m_nBackFlags = flags;
    m_nDrawMode = drawMode;
    m_BackImage.FreeData();
    // With no path, a non-black colour the caller already filled stays in m_BackScreen, while
    // black frees it.
    if (path == nullptr || *path == '\0') {
        if (IsBlack())
            m_BackScreen.FreeData();
        return 0;
    }
    const int code = LoadBackImage(path);
    if (code != 0)
        return code;
    DrawBackImage(width, height);
    if (m_nBackFlags & OV_BACK_RELEASE_IMAGE)
        m_BackImage.FreeData();
    return 0;
}

// ---------------------------------------------------------------------------
// Per frame
// ---------------------------------------------------------------------------

void COvImageDraw::ClearCanvas() {
    ClearRows(0, m_ZImage.GetHeight());
    ClearDepth();
}

void COvImageDraw::ClearRows(int top, int bottom) {
    unsigned char* pixels = m_ZImage.GetData();
    const int width = m_ZImage.GetWidth();
    const int height = m_ZImage.GetHeight();
    // Clamped so that callers may pass whole ranges: ClearRows(0, INT_MAX) covers every row.
    top = std::max(top, 0);
    bottom = std::min(bottom, height);
    if (pixels == nullptr || top >= bottom)
        return;
    // Rows lie bottom-up: rows top..bottom-1 are the memory from row bottom - 1 on.
    const std::size_t lineBytes = static_cast<std::size_t>(m_ZImage.GetLineBytes());
    // For example, with height 100, top 10 and bottom 30, the offset is 70 lines and 20 lines are
    // cleared; memory rows 70..89 are picture rows 10..29.
    const std::size_t offset = lineBytes * static_cast<std::size_t>(height - bottom);
    const int rows = bottom - top;
    const std::size_t bytes = lineBytes * static_cast<std::size_t>(rows);
    unsigned char* first = pixels + offset;
    // The composed background is used only when it matches the picture exactly; a
    // surface whose background could not be composed shows the plain colour.
    // A plain colour is filled in rather than copied: half the memory traffic,
    // and the clear is a good part of a canvas update.
    if (m_bPlainBack && m_BackScreen.GetWidth() == width && m_BackScreen.GetHeight() == height) {
        FillRows(first, width, rows, m_ZImage.GetLineBytes(), m_BackColor);
    } else if (!m_BackScreen.IsEmpty() && m_BackScreen.GetWidth() == width &&
               m_BackScreen.GetHeight() == height) {
        // The background has the same size as the picture, so the same offset and byte count apply
        // to it.
        std::memcpy(first, m_BackScreen.GetData() + offset, bytes);
    } else if (IsBlack()) {
        // Zeroes whole lines, padding included; this is faster than a per-pixel fill.
        std::memset(first, 0, bytes);
    } else {
        FillRows(first, width, rows, m_ZImage.GetLineBytes(), m_BackColor);
    }
}

void COvImageDraw::ClearDepth() {
    // Fills only when the buffer is new or the canvas has been handed out, and only if the buffer
    // has storage; m_nDepthResets counts these fills.
    if ((m_bDepthNew || m_bHandedOut) && m_ZImage.GetBuffer().GetStart() != nullptr) {
        m_ZImage.Clear();
        ++m_nDepthResets;
    }
    // The new flag is cleared even when nothing was filled.
    m_bDepthNew = false;
}

CPxCanvas24* COvImageDraw::HandOutCanvas() {
    // Never reset for the life of this surface, so every later ClearDepth fills the buffer.
    m_bHandedOut = true;
    return m_pCanvas.get();
}

int COvImageDraw::DrawImage(const RECT& area, HDC dc) {
    // The area comes from the window; never read past the picture when the two
    // disagree (a window resized since the last canvas update).
    const int width = std::min<int>(std::max<int>(area.right, 0), m_ZImage.GetWidth());
    const int height = std::min<int>(std::max<int>(area.bottom, 0), m_ZImage.GetHeight());
    if (width == 0 || height == 0)
        return 0;
    // All picture lines are supplied, and the source y counts from the bottom of the bottom-up
    // picture. For example, with a picture 600 high and an area 400 high, a source y of 200
    // selects the top 400 rows.
    const int lines = ::SetDIBitsToDevice(
        dc, 0, 0, static_cast<unsigned int>(width), static_cast<unsigned int>(height), 0,
        m_ZImage.GetHeight() - height, 0, static_cast<unsigned int>(m_ZImage.GetHeight()),
        m_ZImage.GetData(), m_ZImage.GetInfo(), DIB_RGB_COLORS);
    // A result of 0 lines is treated as a failed copy; it is logged, but the method still returns
    // 0.
    if (lines == 0)
        ov::Report(m_pControl, "COvImageDraw", "DrawImage", OV_IMAGEDRAW_COPY_FAILED,
                   "::SetDIBitsToDevice", ov::kFoundHere);
    return 0;
}
