// Embedded colour profiles converted to sRGB while decoding: RGB profiles in PNG and
// JPEG, and a CMYK profile in an Adobe CMYK JPEG.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "PxSpliceSupport.h"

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
