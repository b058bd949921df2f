// What the loader does after every decoder: EXIF orientation and date, damaged EXIF
// blocks and profiles, the header probe, and shrinking while decoding.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "PxSpliceSupport.h"
#include "pixmere/src/codec/PxExif.h"

// ---------------------------------------------------------------------------
// Orientation
// ---------------------------------------------------------------------------

// A stored picture of four coloured quarters, tagged with each orientation: the upright
// picture shows in its top-left and top-right corners the stored corners the EXIF
// orientation names, and has the stored size, swapped for 5..8.
TEST(PxPipelineTest, EveryOrientationComesOutUpright) {
    enum { TL, TR, BL, BR };
    const CPxRGB colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    const int shows[9][2] = {{0, 0},   {TL, TR}, {TR, TL}, {BR, BL}, {BL, BR},
                             {TL, BL}, {BL, TL}, {BR, TR}, {TR, BR}};
    CPxImageData24 stored;
    ASSERT_EQ(stored.NewImage(64, 32), 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            stored.SetPixel(x, y, colours[(y >= 16) * 2 + (x >= 32)]);
    const Bytes jpeg = Jpeg(stored), png = Png(stored);
    for (int o = 1; o <= 8; ++o) {
        const Bytes exif = Exif(o, "", o % 2 == 0);
        const Bytes files[] = {WithSegments(jpeg, {{0xE1, ExifSegment(exif)}}),
                               WithChunk(png, "eXIf", exif), WithChunk(png, "eXIf", exif, true)};
        for (int f = 0; f < 3; ++f) {
            SCOPED_TRACE("orientation " + std::to_string(o) + " file " + std::to_string(f));
            CPxImageData24 img;
            CPxImageHeader* raw = nullptr;
            CQrMemoryReadStream s(files[f].data(), files[f].size());
            ASSERT_EQ(img.LoadImageA(&s, &raw, 0), 0);
            std::unique_ptr<CPxImageHeader> header(raw);
            EXPECT_EQ(header->GetOrientation(), o);
            const bool swap = o >= 5;
            ASSERT_EQ(img.GetWidth(), swap ? 32 : 64);
            ASSERT_EQ(img.GetHeight(), swap ? 64 : 32);
            EXPECT_EQ(header->GetWidth(), 64);
            EXPECT_EQ(header->GetUprightWidth(), img.GetWidth());
            EXPECT_EQ(header->GetUprightHeight(), img.GetHeight());
            const int px[2] = {2, img.GetWidth() - 3};
            for (int c = 0; c < 2; ++c) {
                CPxRGB p{}, want = colours[shows[o][c]];
                img.GetPixel(px[c], 2, p);
                EXPECT_NEAR(p.r, want.r, 8) << c;
                EXPECT_NEAR(p.g, want.g, 8) << c;
                EXPECT_NEAR(p.b, want.b, 8) << c;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Damaged EXIF blocks and profiles
// ---------------------------------------------------------------------------

// Every cut of a valid block, and blocks whose offsets and counts point anywhere, are
// read within their bounds (the sanitizers watch) and give nothing they do not hold.
TEST(PxPipelineTest, DamagedExifIsReadWithinItsBounds) {
    const std::string date = "2021:06:30 17:45:09";
    for (bool big : {false, true}) {
        const Bytes whole = Exif(6, date, big);
        for (std::size_t n = 0; n <= whole.size(); ++n) {
            const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(n));
            int o = 0;
            std::string d;
            PxReadExif(cut.data(), cut.size(), o, d);
            EXPECT_TRUE(o == 0 || o == 6) << n;
            EXPECT_TRUE(d.empty() || d == date) << n;
            if (n == whole.size()) {
                EXPECT_TRUE(o == 6 && d == date);
            }
        }
    }
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        int bytes;
    };
    const Case cases[] = {
        {"IFD0 past the end", 4, 0xFFFFFFF0u, 4},
        {"huge entry count", 8, 0xFFFF, 2},
        {"orientation out of range", 18, 9, 2},
        {"sub-IFD past the end", 30, 0x7FFFFFFFu, 4},
        {"sub-IFD is IFD0", 30, 8, 4},
        {"date past the end", 48, 0xFFFFFFFFu, 4},
        {"date not a date", 56, 'x', 1},
    };
    for (const Case& c : cases) {
        Bytes b = Exif(6, date, false);
        for (int i = 0; i < c.bytes; ++i)
            b[c.at + i] = static_cast<unsigned char>(c.value >> (8 * i));
        int o = 0;
        std::string d;
        PxReadExif(b.data(), b.size(), o, d);
        EXPECT_TRUE(o == 0 || o == 6) << c.what;
        EXPECT_TRUE(d.empty() || d == date) << c.what;
    }
}

// Profiles that are cut, garbage, of another colour space or with pieces missing or
// repeated are not used: the picture decodes as stored, no failure, no leak.
TEST(PxPipelineTest, UnusableProfilesLeaveThePictureAsStored) {
    CPxImageData24 original;
    ASSERT_EQ(original.NewImage(32, 16), 0);
    FillPhoto(original);
    const Bytes png = Png(original), jpeg = Jpeg(original, 100);
    CPxImageData24 plainJpeg;
    ASSERT_EQ(PxLoadBytes(plainJpeg, jpeg), 0);
    Bytes icc = MakeProfile(true);
    const Bytes cut(icc.begin(), icc.begin() + static_cast<long>(icc.size() / 2));
    const Bytes garbage(icc.size(), 0x5A);
    cmsHPROFILE labProfile = cmsCreateLab4Profile(nullptr);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(labProfile, nullptr, &size);
    Bytes lab(size);
    cmsSaveProfileToMem(labProfile, lab.data(), &size);
    cmsCloseProfile(labProfile);
    Bytes badTags = icc;
    std::fill(badTags.begin() + 128, badTags.end(), 0xFF);  // the tag table points anywhere
    for (const Bytes* p : std::initializer_list<const Bytes*>{&cut, &garbage, &lab, &badTags}) {
        CPxImageData24 img;
        ASSERT_EQ(PxLoadBytes(img, WithChunk(png, "iCCP", IccpChunk(*p))), 0);
        EXPECT_EQ(PxDiffCount(img, original), 0);
        ASSERT_EQ(PxLoadBytes(img, WithSegments(jpeg, IccSegments(*p, 1000))), 0);
        EXPECT_EQ(PxDiffCount(img, plainJpeg), 0);
    }
    const std::vector<int> orders[] = {
        {1, 2, 4}, {1, 2, 2, 3, 4}, {0, 1, 2, 3, 4}, {1, 2, 3, 4, 9}};
    for (const auto& order : orders) {
        CPxImageData24 img;
        ASSERT_EQ(
            PxLoadBytes(img, WithSegments(jpeg, IccSegments(icc, (icc.size() + 3) / 4, order))), 0);
        EXPECT_EQ(PxDiffCount(img, plainJpeg), 0);
    }
}

// ---------------------------------------------------------------------------
// The probe
// ---------------------------------------------------------------------------

// The probe tells size, orientation, upright size, profile and date, reading no
// further than just past the header: JPEG up to its first scan (in 4 KiB steps), PNG
// up to its first data chunk, of files far larger.
TEST(PxPipelineTest, ProbeReadsOnlyTheHeader) {
    CPxImageData24 noisy;
    ASSERT_EQ(noisy.NewImage(800, 600), 0);
    PxFillPattern(noisy);
    const std::string date = "2019:12:24 08:00:59";
    const Bytes exif = Exif(6, date, true);
    const Bytes icc = MakeProfile(false);
    const Bytes jpeg =
        WithSegments(Jpeg(noisy), {{0xE1, ExifSegment(exif)}, IccSegments(icc, 60000)[0]});
    const Bytes png = WithChunk(WithChunk(Png(noisy), "iCCP", IccpChunk(icc)), "eXIf", exif);
    // An extended WebP with its EXIF chunk after the picture, where encoders put it.
    Bytes webp;
    std::size_t picture = 0;
    {
        unsigned char* coded = nullptr;
        picture = WebPEncodeLosslessBGR(noisy.GetScanLine(0), 800, 600,
                                        noisy.GetScanLine(1) - noisy.GetScanLine(0), &coded);
        const auto chunk = [&](const char* tag, const unsigned char* data, std::size_t n) {
            webp.insert(webp.end(), tag, tag + 4);
            Put(webp, static_cast<std::uint32_t>(n), 4, false);
            webp.insert(webp.end(), data, data + n);
            if (n % 2)
                webp.push_back(0);
        };
        const unsigned char vp8x[10] = {0x28,     0, 0,         0,        799 & 255,
                                        799 >> 8, 0, 599 & 255, 599 >> 8, 0};
        webp = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
        chunk("VP8X", vp8x, sizeof vp8x);
        chunk("ICCP", icc.data(), icc.size());
        chunk("VP8L", coded + 20, picture - 20);  // its own RIFF and chunk header dropped
        chunk("EXIF", exif.data(), exif.size());
        WebPFree(coded);
        const auto riff = static_cast<std::uint32_t>(webp.size() - 8);
        for (int i = 0; i < 4; ++i)
            webp[4 + i] = static_cast<unsigned char>(riff >> (8 * i));
    }
    const auto firstScan = [](const Bytes& f, const char* tag, std::size_t n) {
        const auto same = [](unsigned char a, char b) {
            return a == static_cast<unsigned char>(b);
        };
        return static_cast<std::int64_t>(std::search(f.begin(), f.end(), tag, tag + n, same) -
                                         f.begin());
    };
    const struct {
        const Bytes& file;
        int type;
        std::int64_t limit;
    } cases[] = {
        {jpeg, CPxImageHeader::TYPE_JPEG, firstScan(jpeg, "\xFF\xDA", 2) + 4096 + 64},
        {png, CPxImageHeader::TYPE_PNG, firstScan(png, "IDAT", 4) + 4 + 32},
        {webp, CPxImageHeader::TYPE_WEBP, static_cast<std::int64_t>(webp.size() - picture) + 4096},
    };
    for (const auto& c : cases) {
        ASSERT_GT(static_cast<std::int64_t>(c.file.size()), c.limit + 20000);
        std::int64_t read = 0;
        const auto h = Probe(c.file, &read);
        ASSERT_TRUE(h);
        EXPECT_LE(read, c.limit) << c.type;
        EXPECT_EQ(h->GetImageType(), c.type);
        EXPECT_EQ(h->GetWidth(), 800);
        EXPECT_EQ(h->GetHeight(), 600);
        EXPECT_EQ(h->GetOrientation(), 6);
        EXPECT_EQ(h->GetUprightWidth(), 600);
        EXPECT_EQ(h->GetUprightHeight(), 800);
        EXPECT_EQ(h->HasColourProfile(), 1);
        EXPECT_STREQ(h->GetDateTaken(), date.c_str());
    }
    const auto plain = Probe(Png(noisy));
    EXPECT_EQ(plain->GetOrientation(), 1);
    EXPECT_EQ(plain->HasColourProfile(), 0);
    EXPECT_STREQ(plain->GetDateTaken(), "");
    CPxImageHeader* h = nullptr;
    const Bytes text(64, 'x');
    CQrMemoryReadStream s(text.data(), text.size());
    EXPECT_EQ(PxProbeImage(&s, &h), PX_E_FORMAT);
    EXPECT_EQ(PxProbeImage(static_cast<CQrReadStream*>(nullptr), &h), PX_E_ARGUMENT);
    EXPECT_EQ(h, nullptr);
}

// ---------------------------------------------------------------------------
// Reduction and shrinking while decoding
// ---------------------------------------------------------------------------

// The area average weighs border pixels by the share they cover: 3 -> 2 gives
// (2a + b) / 3 and (b + 2c) / 3; a flat colour stays exactly flat at any ratio.
TEST(PxPipelineTest, ReductionIsTheAreaAverage) {
    CPxImageData24 src, dst;
    ASSERT_EQ(src.NewImage(3, 1), 0);
    src.SetPixel(0, 0, CPxRGB{0, 90, 255});
    src.SetPixel(1, 0, CPxRGB{30, 0, 255});
    src.SetPixel(2, 0, CPxRGB{60, 9, 0});
    ASSERT_EQ(PxReduceImage(src, dst, 2, 1), 0);
    CPxRGB p{};
    dst.GetPixel(0, 0, p);
    EXPECT_EQ(p.r, 10);
    EXPECT_EQ(p.g, 60);
    EXPECT_EQ(p.b, 255);
    dst.GetPixel(1, 0, p);
    EXPECT_EQ(p.r, 50);
    EXPECT_EQ(p.g, 6);
    EXPECT_EQ(p.b, 85);
    ASSERT_EQ(src.NewImage(997, 13), 0);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 997; ++x)
            src.SetPixel(x, y, CPxRGB{201, 7, 255});
    ASSERT_EQ(PxReduceImage(src, dst, 331, 5), 0);
    CPxImageData24 flat;
    ASSERT_EQ(flat.NewImage(331, 5), 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 331; ++x)
            flat.SetPixel(x, y, CPxRGB{201, 7, 255});
    EXPECT_EQ(PxDiffCount(dst, flat), 0);
    EXPECT_EQ(PxReduceImage(src, dst, 998, 5), PX_E_ARGUMENT);
    EXPECT_TRUE(dst.IsEmpty());
    EXPECT_EQ(PxReduceImage(src, src, 5, 5), PX_E_ARGUMENT);
}

// LoadImageFit gives the size PxFitSize names, upright, and the pixels of a full
// decode followed by the area reduction: for PNG within 1 (the turned picture is
// reduced along the other axis first: another rounding order); for JPEG, which
// decodes at 1/2, 1/4 or 1/8 first, within a mean of 1.5 and a largest difference of
// 24 per channel (DCT scaling is not a box filter). Boxes larger than the picture
// give it whole.
TEST(PxPipelineTest, FitMatchesFullDecodeAndReduction) {
    CPxImageData24 stored;
    ASSERT_EQ(stored.NewImage(640, 480), 0);
    FillPhoto(stored, 3);
    const struct {
        int maxW, maxH;
    } boxes[] = {{200, 200}, {77, 1000}, {320, 240}, {639, 480}, {1000, 1000}, {80, 60}};
    for (int o : {1, 6}) {
        const Bytes exif = ExifSegment(Exif(o, "", false));
        const Bytes jpeg = WithSegments(Jpeg(stored), {{0xE1, exif}});
        const Bytes png = WithChunk(Png(stored), "eXIf", Exif(o, "", false));
        for (const Bytes* file : {&jpeg, &png}) {
            CPxImageData24 full;
            ASSERT_EQ(PxLoadBytes(full, *file), 0);
            for (const auto& box : boxes) {
                SCOPED_TRACE(std::to_string(o) + (file == &png ? " png " : " jpeg ") +
                             std::to_string(box.maxW) + "x" + std::to_string(box.maxH));
                int w = 0, h = 0;
                ASSERT_EQ(PxFitSize(full.GetWidth(), full.GetHeight(), box.maxW, box.maxH, &w, &h),
                          0);
                CPxImageData24 want, got;
                ASSERT_EQ(PxReduceImage(full, want, w, h), 0);
                CQrMemoryReadStream s(file->data(), file->size());
                CPxImageHeader* raw = nullptr;
                ASSERT_EQ(got.LoadImageFit(&s, box.maxW, box.maxH, &raw, 0), 0);
                std::unique_ptr<CPxImageHeader> header(raw);
                EXPECT_EQ(header->GetWidth(), 640);
                ASSERT_EQ(got.GetWidth(), w);
                ASSERT_EQ(got.GetHeight(), h);
                EXPECT_LE(w, box.maxW);
                EXPECT_LE(h, box.maxH);
                long long sum = 0;
                int most = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < 3 * w; ++x) {
                        const int d = std::abs(got.GetScanLine(y)[x] - want.GetScanLine(y)[x]);
                        sum += d;
                        most = std::max(most, d);
                    }
                const bool exact = file == &png;
                EXPECT_LE(static_cast<double>(sum) / (3.0 * w * h), exact ? 0.05 : 1.5);
                EXPECT_LE(most, exact ? 1 : 24);
            }
        }
    }
    CPxImageData24 img;
    const Bytes png = Png(stored);
    CQrMemoryReadStream s(png.data(), png.size());
    EXPECT_EQ(img.LoadImageFit(&s, 0, 100, nullptr, 0), PX_E_ARGUMENT);
    int w = 0, h = 0;
    EXPECT_EQ(PxFitSize(4000, 1, 100, 100, &w, &h), 0);
    EXPECT_EQ(w * 1000 + h, 100 * 1000 + 1);
}
