// Shrunk drawing: close to the exact area average (computed in double precision) at
// every factor past two, a flat colour stays exactly flat, and a picture drawn again
// at the same size from its kept copy gives the same pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "OvShrinkPictures.h"
#include "Pixmere.h"

namespace {

constexpr int kSrc = ovshrink::kSource;

using ovshrink::Edges;
using ovshrink::Zone;

// Per target index, the source pixels it covers and their shares.
std::vector<std::vector<std::pair<int, double>>> Shares(int n, int d) {
    std::vector<std::vector<std::pair<int, double>>> taps(d);
    for (int t = 0; t < d; ++t) {
        const double a = double(t) * n / d, b = double(t + 1) * n / d;
        for (int i = static_cast<int>(a); i < n && i < b; ++i) {
            const double lo = std::fmax(a, i), hi = std::fmin(b, i + 1.0);
            if (hi > lo)
                taps[t].push_back({i, (hi - lo) / (b - a)});
        }
    }
    return taps;
}

// PSNR of `out` (d x d) against the exact area average of `src`.
double PsnrAgainstAreaAverage(const CPxImageData24& src, const CPxImageData24& out, int d) {
    const auto taps = Shares(kSrc, d);
    std::vector<double> rows(static_cast<std::size_t>(kSrc) * d * 3);
    for (int y = 0; y < kSrc; ++y)
        for (int t = 0; t < d; ++t)
            for (int c = 0; c < 3; ++c) {
                double acc = 0;
                for (const auto& p : taps[t])
                    acc += src.GetScanLine(y)[3 * p.first + c] * p.second;
                rows[(std::size_t(y) * d + t) * 3 + c] = acc;
            }
    double err = 0;
    for (int t = 0; t < d; ++t)
        for (int x = 0; x < d; ++x)
            for (int c = 0; c < 3; ++c) {
                double acc = 0;
                for (const auto& p : taps[t])
                    acc += rows[(std::size_t(p.first) * d + x) * 3 + c] * p.second;
                const double e = out.GetScanLine(t)[3 * x + c] - std::round(acc);
                err += e * e;
            }
    err /= 3.0 * d * d;
    return err == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / err);
}

}  // namespace

TEST(PxShrinkTest, ShrunkPicturesStayCloseToTheExactAverageAndFlatStaysFlat) {
    struct Picture {
        const char* name;
        int (*value)(int, int, int);
    };
    for (const Picture pic : {Picture{"zone plate", Zone}, Picture{"gradients and edges", Edges}}) {
        CPxShrinkImage24 src;
        ASSERT_EQ(src.NewImage(kSrc, kSrc), 0);
        for (int y = 0; y < kSrc; ++y)
            for (int x = 0; x < kSrc; ++x)
                for (int c = 0; c < 3; ++c)
                    src.GetScanLine(y)[3 * x + c] = static_cast<unsigned char>(pic.value(x, y, c));
        // More than two times smaller: the pixels read (up to 16 times smaller), then the
        // table.
        for (int d : {500, 400, 200, 100, 70, 50, 33}) {
            CPxImageData24 out;
            ASSERT_EQ(out.NewImage(d, d), 0);
            CPxCanvas24 canvas(&out);
            ASSERT_EQ(canvas.DrawImage(&src, 0, 0, d, d), 0);
            EXPECT_GE(PsnrAgainstAreaAverage(src, out, d), 40.0) << pic.name << " at " << d;
        }
        EXPECT_GT(src.GetShrinkBytes(), 0u);
    }

    // A flat colour, at sizes that cut cells at every place, stays exactly that colour.
    CPxShrinkImage24 flat;
    ASSERT_EQ(flat.NewImage(301, 203), 0);
    for (int y = 0; y < 203; ++y)
        for (int x = 0; x < 301; ++x)
            flat.SetPixel(x, y, CPxRGB{255, 200, 17});
    const std::pair<int, int> sizes[] = {{300, 202}, {151, 100}, {37, 29}, {7, 5}, {1, 1}};
    for (const auto& size : sizes) {
        CPxImageData24 out;
        ASSERT_EQ(out.NewImage(size.first, size.second), 0);
        CPxCanvas24 canvas(&out);
        ASSERT_EQ(canvas.DrawImage(&flat, 0, 0, size.first, size.second), 0);
        int off = 0;
        for (int y = 0; y < size.second; ++y)
            for (int x = 0; x < size.first; ++x) {
                CPxRGB c{};
                out.GetPixel(x, y, c);
                off += c.r != 255 || c.g != 200 || c.b != 17;
            }
        EXPECT_EQ(off, 0) << size.first << " x " << size.second;
    }
}

// The first drawing at a size reads the picture, the second makes the copy, the third
// copies it, in two bands; all three give the same pixels. A rectangle not wholly on
// the canvas keeps no copy.
TEST(PxShrinkTest, APictureDrawnAgainAtItsSizeIsCopiedWithTheSamePixels) {
    CPxShrinkImage24 src;
    ASSERT_EQ(src.NewImage(400, 300), 0);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            for (int c = 0; c < 3; ++c)
                src.GetScanLine(y)[3 * x + c] = static_cast<unsigned char>(Edges(x, y, c));
    // Read from the pixels (about 2 times smaller) and from the table (20 times).
    for (const auto& [w, h] : {std::pair{190, 140}, std::pair{20, 15}}) {
        SCOPED_TRACE(w);
        src.FreeShrink();
        std::vector<unsigned char> drawn[3];
        CPxImageData24 out;
        ASSERT_EQ(out.NewImage(240, 180), 0);
        CPxCanvas24 canvas(&out);
        for (auto& pixels : drawn) {
            std::memset(out.GetData(), 0, static_cast<std::size_t>(out.GetLineBytes()) * 180);
            for (const auto& [top, bottom] : {std::pair{0, 77}, std::pair{77, 180}}) {
                canvas.SetClip(0, top, 240, bottom);
                ASSERT_EQ(canvas.DrawImage(&src, 7, 9, w, h), 0);
            }
            canvas.ResetClip();
            pixels.assign(out.GetData(), out.GetData() + out.GetLineBytes() * 180);
        }
        EXPECT_EQ(drawn[1], drawn[0]);
        EXPECT_EQ(drawn[2], drawn[0]);
        const std::size_t kept = src.GetShrinkBytes();
        EXPECT_GE(kept, static_cast<std::size_t>(3 * w * h));
        src.FreeShrink();
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(canvas.DrawImage(&src, -3, 9, w, h), 0);
        EXPECT_EQ(src.GetShrinkBytes(), kept - static_cast<std::size_t>((3 * w + 3) / 4 * 4 * h));
    }
}
