// WebP, TIFF, GIF, HEIC and AVIF: files made at test time by Debian's encoders
// (make_format_files.py), each decoded against its reference decoder's pixels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "PxTestSupport.h"
#include "codec/PxDecoders.h"

namespace {

struct FormatFile {
    std::string family, name, ref;
    int tolerance = 0;
    int orientation = 1;
    std::string date;
    bool icc = false;
};

const std::map<std::string, int> kTypes = {{"webp", CPxImageHeader::TYPE_WEBP},
                                           {"tiff", CPxImageHeader::TYPE_TIFF},
                                           {"gif", CPxImageHeader::TYPE_GIF},
                                           {"heic", CPxImageHeader::TYPE_HEIC},
                                           {"avif", CPxImageHeader::TYPE_AVIF}};

// The orientation an EXIF block records in its first directory, 1 without one.
int ExifOrientation(const std::vector<unsigned char>& e) {
    if (e.size() < 8)
        return 1;
    const bool le = e[0] == 'I';
    auto u16 = [&](std::size_t o) { return le ? e[o] | e[o + 1] << 8 : e[o] << 8 | e[o + 1]; };
    const std::size_t ifd = le ? e[4] | e[5] << 8 : e[6] << 8 | e[7];
    for (std::size_t i = 0; ifd + 14 + 12 * i <= e.size() && i < static_cast<std::size_t>(u16(ifd));
         ++i)
        if (u16(ifd + 2 + 12 * i) == 0x0112)
            return u16(ifd + 10 + 12 * i);
    return 1;
}

// Runs a format module directly, as the loader does: the facts, and the pixels
// unless only the header is asked for.
int DecodeWith(const std::vector<unsigned char>& bytes, PxDecodeRequest request,
               CPxImageData24& img, PxFileFacts& facts) {
    const PxFormat* format = PxFindFormat(bytes.data(), std::min(bytes.size(), kPxSniffBytes));
    if (!format)
        return PX_E_FORMAT;
    CQrMemoryReadStream s(bytes.data(), bytes.size());
    return format->Decode(s, img, facts, request);
}

class PxFormatsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char dir[] = "/tmp/pxformatsXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        s_Dir = dir;
        const std::string script =
            std::string(ORVANE_TEST_DATA_DIR) + "/../pixmere/make_format_files.py";
        const std::string cmd =
            "/usr/bin/python3 " + script + " " + s_Dir + " > " + s_Dir + "/list";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::ifstream list(s_Dir + "/list");
        for (std::string line; std::getline(list, line);) {
            std::istringstream in(line);
            FormatFile f;
            int icc = 0;
            in >> f.family >> f.name >> f.ref >> f.tolerance >> f.orientation >> f.date >> icc;
            f.icc = icc != 0;
            std::replace(f.date.begin(), f.date.end(), '_', ' ');
            s_Files.push_back(f);
        }
    }
    static void TearDownTestSuite() {
        if (std::system(("rm -rf " + s_Dir).c_str()) != 0)
            ADD_FAILURE() << "left " << s_Dir;
    }
    static std::string Path(const std::string& name) { return s_Dir + "/" + name; }

    static std::string s_Dir;
    static std::vector<FormatFile> s_Files;
};
std::string PxFormatsTest::s_Dir;
std::vector<FormatFile> PxFormatsTest::s_Files;

}  // namespace

// Each file decodes to its reference's pixels, upright, from memory and through a
// stream of unknown size alike, with its type, size, orientation, profile and date
// reported; the facts alone agree with those of the full decode.
TEST_F(PxFormatsTest, EveryFileDecodesAsItsReference) {
    ASSERT_GE(s_Files.size(), 20u);
    for (const FormatFile& f : s_Files) {
        SCOPED_TRACE(f.name);
        CPxImageData24 img, ref, trickled;
        CPxImageHeader* header = nullptr;
        ASSERT_EQ(img.LoadImageA(Path(f.name).c_str(), &header, 0), 0);
        ASSERT_EQ(ref.LoadImageA(Path(f.ref).c_str(), nullptr, 0), 0);
        EXPECT_EQ(header->GetImageType(), kTypes.at(f.family));
        // The reference stands upright, as the file's orientation says.
        EXPECT_EQ(header->GetUprightWidth(), ref.GetWidth());
        EXPECT_EQ(header->GetUprightHeight(), ref.GetHeight());
        const int storedWidth = header->GetWidth(), storedHeight = header->GetHeight();
        delete header;
        EXPECT_EQ(PxDiffCount(img, ref, f.tolerance), 0);
        const auto bytes = PxReadFile(Path(f.name));
        TrickleStream s(bytes);
        ASSERT_EQ(trickled.LoadImageA(&s, nullptr, 0), 0);
        EXPECT_EQ(PxDiffCount(img, trickled), 0);

        PxFileFacts full, probe;
        CPxImageData24 unused;
        PxDecodeRequest headerOnly;
        headerOnly.bHeaderOnly = true;
        ASSERT_EQ(DecodeWith(bytes, {}, unused, full), 0);
        ASSERT_EQ(DecodeWith(bytes, headerOnly, unused, probe), 0);
        for (const PxFileFacts* facts : {&full, &probe}) {
            EXPECT_EQ(facts->nWidth, storedWidth);
            EXPECT_EQ(facts->nHeight, storedHeight);
            const int recorded =
                facts->nOrientation != 1 ? facts->nOrientation : ExifOrientation(facts->exif);
            EXPECT_EQ(recorded, f.orientation);
            EXPECT_EQ(!facts->icc.empty(), f.icc);
            EXPECT_EQ(facts->strDateTaken, f.date == "-" ? "" : f.date);
        }
    }
}

// Every cut of a file is refused with a code, and damaged files are refused or read,
// without a fault or a leak; refused loads leave the picture empty.
TEST_F(PxFormatsTest, TruncatedAndDamagedFilesGetACode) {
    for (const FormatFile& f : s_Files) {
        SCOPED_TRACE(f.name);
        const auto full = PxReadFile(Path(f.name));
        for (std::size_t n = 0; n < full.size() * 9 / 10; n += (n < 64 ? 1 : 1 + n / 40)) {
            std::vector<unsigned char> part(full.begin(), full.begin() + n);
            CPxImageData24 img;
            EXPECT_LT(PxLoadBytes(img, part), 0) << "cut at " << n;
            EXPECT_TRUE(img.IsEmpty());
        }
        for (std::size_t i = 0; i < full.size(); i += 1 + i / 16) {
            auto bad = full;
            bad[i] ^= 0x5A;
            CPxImageData24 img;
            const int rc = PxLoadBytes(img, bad);
            EXPECT_EQ(rc < 0, img.IsEmpty()) << "byte " << i;
        }
    }
}

// Asked for a smaller size, WebP decodes scaled and HEIF takes its thumbnail, never
// below the size asked on either side, keeping the aspect; the pixels are those of
// the full picture, reduced.
TEST_F(PxFormatsTest, SmallerSizesAskedForDecodeSmaller) {
    struct Case {
        const char* name;
        int minW, minH, w, h;
    };
    for (const Case c : {Case{"lossy.webp", 20, 10, 20, 16}, Case{"lossy.webp", 0, 30, 39, 30},
                         Case{"alpha.webp", 30, 0, 30, 24}, Case{"lossy.webp", 61, 1, 61, 47},
                         Case{"photo.heic", 20, 15, 32, 24}, Case{"photo.avif", 32, 24, 32, 24},
                         Case{"photo.heic", 33, 10, 61, 47}}) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.minW));
        const auto bytes = PxReadFile(Path(c.name));
        CPxImageData24 full, small;
        PxFileFacts facts;
        ASSERT_EQ(PxLoadBytes(full, bytes), 0);
        PxDecodeRequest request;
        request.nMinWidth = c.minW;
        request.nMinHeight = c.minH;
        ASSERT_EQ(DecodeWith(bytes, request, small, facts), 0);
        EXPECT_EQ(small.GetWidth(), c.w);
        EXPECT_EQ(small.GetHeight(), c.h);
        EXPECT_EQ(facts.nWidth, full.GetWidth());
        long long diff = 0;
        for (int y = 0; y < small.GetHeight(); ++y)
            for (int x = 0; x < small.GetWidth(); ++x) {
                CPxRGB p{}, q{};
                small.GetPixel(x, y, p);
                full.GetPixel((2 * x + 1) * full.GetWidth() / (2 * small.GetWidth()),
                              (2 * y + 1) * full.GetHeight() / (2 * small.GetHeight()), q);
                diff += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
            }
        // Against point samples of a picture with sharp steps: a reduction stays well
        // within this mean, wrong or misplaced pixels (about 85 apart) do not.
        EXPECT_LT(diff / (3 * small.GetWidth() * small.GetHeight()), 24);
    }
}
