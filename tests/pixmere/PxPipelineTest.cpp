// What the loader does after every decoder: EXIF orientation and date, colour profiles
// to sRGB, the header probe, and shrinking while decoding.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "OvJpegSample.h"
#include "PxTestSupport.h"
#include "pixmere/src/codec/PxExif.h"

namespace {

using Bytes = std::vector<unsigned char>;

// ---------------------------------------------------------------------------
// Files made here: EXIF blocks, JPEG segments and PNG chunks spliced into encodings
// ---------------------------------------------------------------------------

void Put(Bytes& b, std::uint32_t v, int n, bool big) {
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * (big ? n - 1 - i : i))));
}

// A TIFF-structured EXIF block: IFD0 with the orientation and the Exif sub-IFD
// pointer, the sub-IFD with DateTimeOriginal (when `date` is not empty).
Bytes Exif(int orientation, const std::string& date, bool big) {
    Bytes b;
    b.push_back(big ? 'M' : 'I');
    b.push_back(big ? 'M' : 'I');
    Put(b, 42, 2, big);
    Put(b, 8, 4, big);  // IFD0
    const bool withDate = !date.empty();
    Put(b, withDate ? 2 : 1, 2, big);
    Put(b, 0x0112, 2, big);
    Put(b, 3, 2, big);
    Put(b, 1, 4, big);
    Put(b, static_cast<std::uint32_t>(orientation), 2, big);
    Put(b, 0, 2, big);
    const std::uint32_t sub = 8 + 2 + 2 * 12 + 4;
    if (withDate) {
        Put(b, 0x8769, 2, big);
        Put(b, 4, 2, big);
        Put(b, 1, 4, big);
        Put(b, sub, 4, big);
    }
    Put(b, 0, 4, big);  // no next IFD
    if (!withDate)
        return b;
    b.resize(sub);
    Put(b, 1, 2, big);
    Put(b, 0x9003, 2, big);
    Put(b, 2, 2, big);
    Put(b, 20, 4, big);
    Put(b, sub + 2 + 12 + 4, 4, big);
    Put(b, 0, 4, big);
    b.insert(b.end(), date.begin(), date.end());
    b.push_back(0);
    return b;
}

// Inserts APP segments after the JFIF segment of a libjpeg encoding.
Bytes WithSegments(const Bytes& jpeg, const std::vector<std::pair<int, Bytes>>& segments) {
    const std::size_t at = 4 + ((jpeg[4] << 8) | jpeg[5]);
    Bytes out(jpeg.begin(), jpeg.begin() + static_cast<long>(at));
    for (const auto& [marker, data] : segments) {
        out.push_back(0xFF);
        out.push_back(static_cast<unsigned char>(marker));
        Put(out, static_cast<std::uint32_t>(data.size() + 2), 2, true);
        out.insert(out.end(), data.begin(), data.end());
    }
    out.insert(out.end(), jpeg.begin() + static_cast<long>(at), jpeg.end());
    return out;
}

Bytes Prefixed(const char* tag, std::size_t tagBytes, const Bytes& data) {
    Bytes b(tag, tag + tagBytes);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes ExifSegment(const Bytes& exif) {
    return Prefixed("Exif\0", 6, exif);
}

// The profile as APP2 pieces of at most `piece` bytes, numbered 1..n; `order` lists
// the pieces in the order written (empty: in order).
std::vector<std::pair<int, Bytes>> IccSegments(const Bytes& icc, std::size_t piece,
                                               std::vector<int> order = {}) {
    const int n = static_cast<int>((icc.size() + piece - 1) / piece);
    if (order.empty())
        for (int i = 1; i <= n; ++i)
            order.push_back(i);
    std::vector<std::pair<int, Bytes>> out;
    for (int seq : order) {
        const std::size_t from = static_cast<std::size_t>(seq - 1) * piece;
        Bytes b = Prefixed("ICC_PROFILE", 12, {});
        b.push_back(static_cast<unsigned char>(seq));
        b.push_back(static_cast<unsigned char>(n));
        if (from < icc.size())
            b.insert(b.end(), icc.begin() + static_cast<long>(from),
                     icc.begin() + static_cast<long>(std::min(icc.size(), from + piece)));
        out.emplace_back(0xE2, b);
    }
    return out;
}

// Inserts a chunk into a PNG: after IHDR, or before IEND when `late`.
Bytes WithChunk(const Bytes& png, const char* type, const Bytes& data, bool late = false) {
    Bytes chunk;
    Put(chunk, static_cast<std::uint32_t>(data.size()), 4, true);
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    Put(chunk,
        static_cast<std::uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4))),
        4, true);
    const std::size_t at = late ? png.size() - 12 : 33;
    Bytes out(png.begin(), png.begin() + static_cast<long>(at));
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + static_cast<long>(at), png.end());
    return out;
}

Bytes IccpChunk(const Bytes& icc) {
    uLongf size = compressBound(static_cast<uLong>(icc.size()));
    Bytes z(size);
    compress2(z.data(), &size, icc.data(), static_cast<uLong>(icc.size()), 9);
    z.resize(size);
    return Prefixed("icc\0", 5, z);  // name, terminator, compression method 0
}

Bytes Png(const CPxImageData24& img) {
    Bytes out;
    EXPECT_EQ(PxEncodePng(img, out), 0);
    return out;
}

Bytes Jpeg(const CPxImageData24& img, int quality = 95) {
    const int w = img.GetWidth();
    return OvEncodeJpeg(
        w, img.GetHeight(), 3, JCS_EXT_BGR, quality, false,
        [&](int y, unsigned char* row) { std::memcpy(row, img.GetScanLine(y), 3 * w); });
}

// A stream that lies in no memory and counts what is read from it.
class CountingStream : public CQrReadStream {
public:
    explicit CountingStream(const Bytes& d) : m_Data(d) {}
    std::int64_t Read(void* buffer, std::int64_t size) override {
        const std::int64_t n =
            std::min<std::int64_t>(size, static_cast<std::int64_t>(m_Data.size()) - m_Pos);
        std::memcpy(buffer, m_Data.data() + m_Pos, static_cast<std::size_t>(n));
        m_Pos += n;
        m_Read += n;
        return n;
    }
    int Seek(std::int64_t pos) override {
        if (pos < 0 || pos > static_cast<std::int64_t>(m_Data.size()))
            return QR_E_SEEK;
        m_Pos = pos;
        return 0;
    }
    std::int64_t Tell() const override { return m_Pos; }
    std::int64_t GetSize() const override { return static_cast<std::int64_t>(m_Data.size()); }
    std::int64_t m_Read = 0;

private:
    const Bytes& m_Data;
    std::int64_t m_Pos = 0;
};

std::unique_ptr<CPxImageHeader> Probe(const Bytes& file, std::int64_t* read = nullptr) {
    CountingStream s(file);
    CPxImageHeader* h = nullptr;
    EXPECT_EQ(PxProbeImage(&s, &h), 0);
    if (read)
        *read = s.m_Read;
    return std::unique_ptr<CPxImageHeader>(h);
}

// A photo-like picture: smooth, with some texture unless `smooth`.
void FillPhoto(CPxImageData24& img, int seed = 0, bool smooth = false) {
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x)
            img.SetPixel(x, y,
                         CPxRGB{(x * 255 / img.GetWidth() + seed) & 255, y * 255 / img.GetHeight(),
                                (128 + (smooth ? (x + y) / 4 : (x * 7 + y * 3) % 40)) & 255});
}

}  // namespace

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
// Colour profiles
// ---------------------------------------------------------------------------

namespace {

// Matrix-and-curve profiles with the primaries of Display P3 (sRGB's curve) and of
// Adobe RGB (gamma 563/256), both on D65.
Bytes MakeProfile(bool p3) {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries =
        p3 ? cmsCIExyYTRIPLE{{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}
           : cmsCIExyYTRIPLE{{0.640, 0.330, 1}, {0.210, 0.710, 1}, {0.150, 0.060, 1}};
    const double srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve =
        p3 ? cmsBuildParametricToneCurve(nullptr, 4, srgb) : cmsBuildGamma(nullptr, 563.0 / 256);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes out(size);
    cmsSaveProfileToMem(profile, out.data(), &size);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
    return out;
}

// `src` (sRGB) converted to the space of `icc`, as an editor exporting to it would.
void ConvertFromSrgb(CPxImageData24& img, const Bytes& icc) {
    cmsHPROFILE in = cmsCreate_sRGBProfile();
    cmsHPROFILE out = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_BGR_8, out, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
    for (int y = 0; y < img.GetHeight(); ++y)
        cmsDoTransform(t, img.GetScanLine(y), img.GetScanLine(y),
                       static_cast<cmsUInt32Number>(img.GetWidth()));
    cmsDeleteTransform(t);
    cmsCloseProfile(out);
    cmsCloseProfile(in);
}

// The mean and the largest CIEDE2000 difference between two sRGB pictures.
std::pair<double, double> DeltaE(const CPxImageData24& a, const CPxImageData24& b) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile(), lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM t =
        cmsCreateTransform(srgb, TYPE_BGR_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    double sum = 0, most = 0;
    const int w = a.GetWidth();
    std::vector<cmsCIELab> la(static_cast<std::size_t>(w)), lb(la.size());
    for (int y = 0; y < a.GetHeight(); ++y) {
        cmsDoTransform(t, a.GetScanLine(y), la.data(), static_cast<cmsUInt32Number>(w));
        cmsDoTransform(t, b.GetScanLine(y), lb.data(), static_cast<cmsUInt32Number>(w));
        for (int x = 0; x < w; ++x) {
            const double d = cmsCIE2000DeltaE(&la[x], &lb[x], 1, 1, 1);
            sum += d;
            most = std::max(most, d);
        }
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return {sum / (static_cast<double>(w) * a.GetHeight()), most};
}

}  // namespace

// A picture converted to Display P3 and to Adobe RGB with the profile embedded (PNG
// iCCP, JPEG APP2 in one piece and in pieces out of order) decodes close to the sRGB
// original: mean CIEDE2000 at most 1, none past 3 (JPEG's own loss included).
TEST(PxPipelineTest, EmbeddedProfilesAreConvertedToSrgb) {
    CPxImageData24 original;
    ASSERT_EQ(original.NewImage(96, 64), 0);
    FillPhoto(original, 0, true);
    for (bool p3 : {true, false}) {
        const Bytes icc = MakeProfile(p3);
        CPxImageData24 wide;
        ASSERT_EQ(wide.NewImage(96, 64), 0);
        std::memcpy(wide.GetData(), original.GetData(),
                    static_cast<std::size_t>(original.GetInfo()->bmiHeader.biSizeImage));
        ConvertFromSrgb(wide, icc);
        const Bytes jpeg = Jpeg(wide, 100);
        const Bytes files[] = {
            WithChunk(Png(wide), "iCCP", IccpChunk(icc)),
            WithSegments(jpeg, IccSegments(icc, 60000)),
            WithSegments(jpeg, IccSegments(icc, (icc.size() + 4) / 5, {3, 1, 5, 2, 4}))};
        for (int f = 0; f < 3; ++f) {
            SCOPED_TRACE(std::string(p3 ? "P3" : "Adobe RGB") + " file " + std::to_string(f));
            CPxImageData24 img;
            CPxImageHeader* raw = nullptr;
            CQrMemoryReadStream s(files[f].data(), files[f].size());
            ASSERT_EQ(img.LoadImageA(&s, &raw, 0), 0);
            std::unique_ptr<CPxImageHeader> header(raw);
            EXPECT_EQ(header->HasColourProfile(), 1);
            const auto [mean, most] = DeltaE(img, original);
            EXPECT_LE(mean, 1.0);
            EXPECT_LE(most, 3.0);
        }
    }
}

namespace {

// Ink (0..1) to sRGB (0..1) in a model unlike the plain formula used without a
// profile: each ink takes away its neighbour's primary.
void InkModel(const double ink[4], double rgb[3]) {
    const double k = 1 - ink[3];
    rgb[0] = (1 - ink[2]) * k;
    rgb[1] = (1 - ink[0]) * k;
    rgb[2] = (1 - ink[1]) * k;
}

cmsInt32Number SampleInk(const cmsUInt16Number in[], cmsUInt16Number out[], void* toLab) {
    double ink[4], rgb[3];
    for (int i = 0; i < 4; ++i)
        ink[i] = in[i] / 65535.0;
    InkModel(ink, rgb);
    cmsCIELab lab;
    cmsDoTransform(static_cast<cmsHTRANSFORM>(toLab), rgb, &lab, 1);
    cmsFloat2LabEncodedV2(out, &lab);
    return TRUE;
}

// A CMYK output profile whose table samples InkModel.
Bytes MakeCmykProfile() {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile(), lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab =
        cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 2.1);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsPipeline* table = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* grid = cmsStageAllocCLut16bit(nullptr, 11, 4, 3, nullptr);
    cmsStageSampleCLut16bit(grid, SampleInk, toLab, 0);
    cmsPipelineInsertStage(table, cmsAT_BEGIN, grid);
    cmsWriteTag(profile, cmsSigAToB0Tag, table);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes out(size);
    cmsSaveProfileToMem(profile, out.data(), &size);
    cmsPipelineFree(table);
    cmsCloseProfile(profile);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return out;
}

}  // namespace

// An Adobe CMYK JPEG (inverted ink) with its profile decodes through the profile, not
// the plain formula: within the same colour difference as the RGB profiles.
TEST(PxPipelineTest, CmykWithItsProfileGoesThroughIt) {
    constexpr int kW = 64, kH = 48;
    const auto inkAt = [](int x, int y, int i) {
        const int v[4] = {x * 255 / (kW - 1), y * 255 / (kH - 1), (x + y) * 255 / (kW + kH - 2),
                          (x * y) * 128 / ((kW - 1) * (kH - 1))};
        return v[i];
    };
    const Bytes jpeg =
        OvEncodeJpeg(kW, kH, 4, JCS_CMYK, 100, false, [&](int y, unsigned char* row) {
            for (int x = 0; x < kW; ++x)
                for (int i = 0; i < 4; ++i)
                    row[4 * x + i] = static_cast<unsigned char>(255 - inkAt(x, y, i));
        });
    CPxImageData24 expected, img;
    ASSERT_EQ(expected.NewImage(kW, kH), 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            double ink[4], rgb[3];
            for (int i = 0; i < 4; ++i)
                ink[i] = inkAt(x, y, i) / 255.0;
            InkModel(ink, rgb);
            // sRGB's own curve is the model's: the values are already encoded.
            unsigned char* p = expected.GetScanLine(y) + 3 * x;
            for (int c = 0; c < 3; ++c)
                p[2 - c] = static_cast<unsigned char>(std::lround(rgb[c] * 255));
        }
    const Bytes file = WithSegments(jpeg, IccSegments(MakeCmykProfile(), 60000));
    ASSERT_EQ(PxLoadBytes(img, file), 0);
    const auto [mean, most] = DeltaE(img, expected);
    EXPECT_LE(mean, 1.0);
    EXPECT_LE(most, 3.0);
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
