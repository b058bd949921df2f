// Files made for the loader's tests: EXIF blocks, JPEG segments and PNG chunks spliced
// into encodings, colour profiles made with Little CMS, a stream that counts what is
// read from it, and photo-like pictures.
#ifndef TESTS_PIXMERE_PXSPLICESUPPORT_H
#define TESTS_PIXMERE_PXSPLICESUPPORT_H

#include <gtest/gtest.h>
#include <lcms2.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "OvJpegSample.h"
#include "PxTestSupport.h"

using Bytes = std::vector<unsigned char>;

// ---------------------------------------------------------------------------
// Files made here: EXIF blocks, JPEG segments and PNG chunks spliced into encodings
// ---------------------------------------------------------------------------

inline void Put(Bytes& b, std::uint32_t v, int n, bool big) {
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * (big ? n - 1 - i : i))));
}

// A TIFF-structured EXIF block: IFD0 with the orientation and the Exif sub-IFD
// pointer, the sub-IFD with DateTimeOriginal (when `date` is not empty).
inline Bytes Exif(int orientation, const std::string& date, bool big) {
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
inline Bytes WithSegments(const Bytes& jpeg, const std::vector<std::pair<int, Bytes>>& segments) {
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

inline Bytes Prefixed(const char* tag, std::size_t tagBytes, const Bytes& data) {
    Bytes b(tag, tag + tagBytes);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

inline Bytes ExifSegment(const Bytes& exif) {
    return Prefixed("Exif\0", 6, exif);
}

// The profile as APP2 pieces of at most `piece` bytes, numbered 1..n; `order` lists
// the pieces in the order written (empty: in order).
inline std::vector<std::pair<int, Bytes>> IccSegments(const Bytes& icc, std::size_t piece,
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
inline Bytes WithChunk(const Bytes& png, const char* type, const Bytes& data, bool late = false) {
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

inline Bytes IccpChunk(const Bytes& icc) {
    uLongf size = compressBound(static_cast<uLong>(icc.size()));
    Bytes z(size);
    compress2(z.data(), &size, icc.data(), static_cast<uLong>(icc.size()), 9);
    z.resize(size);
    Bytes chunk = {'i', 'c', 'c', 0, 0};  // name, terminator, compression method 0
    chunk.insert(chunk.end(), z.begin(), z.end());
    return chunk;
}

inline Bytes Png(const CPxImageData24& img) {
    Bytes out;
    EXPECT_EQ(PxEncodePng(img, out), 0);
    return out;
}

inline Bytes Jpeg(const CPxImageData24& img, int quality = 95) {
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

inline std::unique_ptr<CPxImageHeader> Probe(const Bytes& file, std::int64_t* read = nullptr) {
    CountingStream s(file);
    CPxImageHeader* h = nullptr;
    EXPECT_EQ(PxProbeImage(&s, &h), 0);
    if (read)
        *read = s.m_Read;
    return std::unique_ptr<CPxImageHeader>(h);
}

// A photo-like picture: smooth, with some texture unless `smooth`.
inline void FillPhoto(CPxImageData24& img, int seed = 0, bool smooth = false) {
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x)
            img.SetPixel(x, y,
                         CPxRGB{(x * 255 / img.GetWidth() + seed) & 255, y * 255 / img.GetHeight(),
                                (128 + (smooth ? (x + y) / 4 : (x * 7 + y * 3) % 40)) & 255});
}

// Matrix-and-curve profiles with the primaries of Display P3 (sRGB's curve) and of
// Adobe RGB (gamma 563/256), both on D65.
inline Bytes MakeProfile(bool p3) {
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
inline void ConvertFromSrgb(CPxImageData24& img, const Bytes& icc) {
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
inline std::pair<double, double> DeltaE(const CPxImageData24& a, const CPxImageData24& b) {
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

#endif
