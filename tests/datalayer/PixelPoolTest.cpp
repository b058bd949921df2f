// The pixel pool: evicted pictures' memory reused for the next pictures of the same
// size, within its share of the budget, given back when the cache is emptied, and
// safe for pictures that outlive the data layer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DataFixture.h"
#include "OvControl.h"
#include "Pixmere.h"
#include "PxCodec.h"
#include "data/OvMemManager.h"
#include "data/OvPixelPool.h"

namespace {

// A w x h PNG of one colour.
std::vector<unsigned char> SolidPng(int w, int h, const CPxRGB& colour) {
    CPxImageData24 picture;
    EXPECT_EQ(0, picture.NewImage(w, h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            picture.SetPixel(x, y, colour);
    }
    std::vector<unsigned char> png;
    EXPECT_EQ(0, PxEncodePng(picture, png));
    return png;
}

CPxRGB ColourOf(int i) {
    return CPxRGB{(i * 40) % 256, (i * 90 + 20) % 256, (i * 7 + 200) % 256};
}

// Every pixel of the picture has the colour.
bool IsSolid(const CPxImageData24& picture, const CPxRGB& colour) {
    for (int y = 0; y < picture.GetHeight(); ++y) {
        for (int x = 0; x < picture.GetWidth(); ++x) {
            CPxRGB c{};
            if (!picture.GetPixel(x, y, c) || c.r != colour.r || c.g != colour.g ||
                c.b != colour.b) {
                return false;
            }
        }
    }
    return true;
}

// The first `size` bytes of a PNG whose header claims w x h colour pixels.
std::vector<unsigned char> TruncatedPng(std::uint32_t w, std::uint32_t h, std::size_t size) {
    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto put32 = [&png](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<unsigned char>(v >> shift));
    };
    const auto chunk = [&](const char* type, const std::vector<unsigned char>& data,
                           std::uint32_t claimed) {
        put32(claimed);
        const std::size_t start = png.size();
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), data.begin(), data.end());
        std::uint32_t crc = 0xFFFFFFFFu;
        for (std::size_t i = start; i < png.size(); ++i) {
            crc ^= png[i];
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        put32(~crc);
    };
    chunk("IHDR",
          {static_cast<unsigned char>(w >> 24), static_cast<unsigned char>(w >> 16),
           static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(w),
           static_cast<unsigned char>(h >> 24), static_cast<unsigned char>(h >> 16),
           static_cast<unsigned char>(h >> 8), static_cast<unsigned char>(h), 8, 2, 0, 0, 0},
          13);
    // Pixel data that stops long before the rows it should hold.
    std::vector<unsigned char> data = {0x78, 0x9C};
    data.resize(size, 0);
    chunk("IDAT", data, 100000);
    png.resize(size);
    return png;
}

TEST(PixelPool, KeepsBlocksBySizeWithinItsLimitMostRecentFirst) {
    COvPixelPool::Handle pool = COvPixelPool::Create();
    ASSERT_NE(nullptr, pool);
    pool->SetLimit(250);
    void* a = pool->AllocMemory(100);
    void* b = pool->AllocMemory(100);
    void* c = pool->AllocMemory(60);
    pool->FreeMemory(a);
    pool->FreeMemory(b);
    pool->FreeMemory(c);  // past the limit: back to the system
    COvPixelPool::Stats stats = pool->GetStats();
    EXPECT_EQ(200, stats.idleBytes);
    EXPECT_EQ(2, stats.idleBlocks);

    EXPECT_EQ(b, pool->AllocMemory(100));
    void* d = pool->AllocMemory(60);  // no block of that size is idle
    stats = pool->GetStats();
    EXPECT_EQ(1, stats.reused);
    EXPECT_EQ(4, stats.fresh);
    EXPECT_EQ(200, stats.peakIdleBytes);

    pool->SetLimit(50);
    EXPECT_EQ(0, pool->GetStats().idleBytes);
    // The owner lets go while two blocks are out: they are freed as they come back,
    // the last one taking the pool with it (the sanitizers watch).
    COvPixelPool* raw = pool.get();
    pool.reset();
    raw->FreeMemory(b);
    raw->FreeMemory(d);
}

// Same-sized pictures loaded one after another under a budget of ten: the later ones
// are decoded into the memory of evicted ones, whole and right; the pool holds no more
// than an eighth of the budget, is emptied with the cache, and a copy of a picture
// may outlive the control.
TEST(PixelPool, EvictedPicturesMemoryCarriesTheNextPictures) {
    constexpr int kW = 41;  // rows with padding
    constexpr int kH = 30;
    constexpr int kPictures = 30;
    const unsigned int record = 3 * kW * kH + 64;
    COvControl control;
    ASSERT_EQ(0, control.Init(10 * record, nullptr));
    auto* memory = new CQrMemoryStreamCreator;
    for (int i = 0; i < kPictures; ++i) {
        const std::vector<unsigned char> png = SolidPng(kW, kH, ColourOf(i));
        memory->RegisterBuffer(("p" + std::to_string(i)).c_str(), png.data(), png.size());
    }
    control.AddStreamCreator(memory);
    const COvPixelPool* pool = control.m_pMemManager->GetPixelPool();
    ASSERT_NE(nullptr, pool);

    CPxImageData24 kept;
    for (int i = 0; i < kPictures; ++i) {
        COvDataInfo info = MakeInfo(1, "p" + std::to_string(i), 2);
        COvMemData* data = nullptr;
        ASSERT_EQ(0, control.GetData(&data, &info, nullptr));
        const auto* picture = static_cast<const CPxImageData24*>(data->m_pData);
        ASSERT_TRUE(IsSolid(*picture, ColourOf(i))) << i;
        if (i == kPictures - 1)
            kept = *picture;  // shares the pixels
        control.UnLockData(data);
        control.EndDraw();
        EXPECT_LE(pool->GetStats().idleBytes, 10 * record / 8);
    }
    EXPECT_GE(pool->GetStats().reused, kPictures - 12);

    control.Delete();
    EXPECT_EQ(0, pool->GetStats().idleBytes);
    control.Exit();
    EXPECT_TRUE(IsSolid(kept, ColourOf(kPictures - 1)));
}

// Pictures of 5000 sizes go idle and are taken again: once none of them is idle, the
// pool holds next to nothing to file them by.
TEST(PixelPool, SizesNoLongerIdleCostNothing) {
    constexpr std::size_t kSizes = 5000;
    COvPixelPool::Handle pool = COvPixelPool::Create();
    ASSERT_NE(nullptr, pool);
    pool->SetLimit(kSizes * kSizes);
    std::vector<void*> out;
    for (std::size_t bytes = 1; bytes <= kSizes; ++bytes)
        out.push_back(pool->AllocMemory(bytes));
    for (void* block : out)
        pool->FreeMemory(block);  // idle
    for (std::size_t bytes = 1; bytes <= kSizes; ++bytes)
        out[bytes - 1] = pool->AllocMemory(bytes);  // out again
    const COvPixelPool::Stats stats = pool->GetStats();
    EXPECT_EQ(static_cast<long long>(kSizes), stats.reused);
    EXPECT_EQ(0, stats.idleBlocks);
    EXPECT_LT(stats.filingBytes, 1024);
    pool->SetLimit(0);
    for (void* block : out)
        pool->FreeMemory(block);
}

// Ten truncated files whose headers claim 8192 x 8192 pixels all fail to load, and
// the system is made to back no more of the claims at once than the files could fill.
TEST(PixelPool, ClaimedPixelsBeyondTheFileAreNotBackedAtOnce) {
    constexpr int kFiles = 10;
    constexpr std::size_t kFileBytes = 112;
    COvControl control;
    ASSERT_EQ(0, control.Init(0, nullptr));
    auto* memory = new CQrMemoryStreamCreator;
    const std::vector<unsigned char> png = TruncatedPng(8192, 8192, kFileBytes);
    for (int i = 0; i < kFiles; ++i)
        memory->RegisterBuffer(("t" + std::to_string(i)).c_str(), png.data(), png.size());
    control.AddStreamCreator(memory);
    COvMemManager* manager = control.m_pMemManager;

    for (int i = 0; i < kFiles; ++i) {
        COvDataInfo info = MakeInfo(1, "t" + std::to_string(i), 2);
        COvMemData* data = nullptr;
        EXPECT_EQ(200, control.GetData(&data, &info, nullptr));  // failed here, queued
        EXPECT_EQ(nullptr, data);
    }
    ASSERT_TRUE(WaitUntil([manager] {
        return manager->m_LoadingCue.GetCount() == 0 &&
               manager->m_LoadingThread.GetRunningCount() == 0;
    }));
    const COvPixelPool::Stats stats = manager->GetPixelPool()->GetStats();
    EXPECT_GE(stats.fresh, kFiles);  // each claim was asked for
    // Every load runs twice (here, then on a loading thread).
    EXPECT_LE(stats.backedBytes, static_cast<long long>(2 * kFiles * kFileBytes * 1024));
    control.Exit();
}

// Copies of a loaded picture outlive the control and go on being used: each frees its
// pixels and takes new ones after the pool's owner is gone (the sanitizers watch).
TEST(PixelPool, CopiesOfPicturesGoOnAfterTheControl) {
    CPxImageData24 copy;
    CPxImageData24 emptied;
    {
        COvControl control;
        ASSERT_EQ(0, control.Init(0, nullptr));
        auto* memory = new CQrMemoryStreamCreator;
        const std::vector<unsigned char> png = SolidPng(5, 4, ColourOf(1));
        memory->RegisterBuffer("p", png.data(), png.size());
        control.AddStreamCreator(memory);
        COvDataInfo info = MakeInfo(1, "p", 2);
        COvMemData* data = nullptr;
        ASSERT_EQ(0, control.GetData(&data, &info, nullptr));
        copy = *static_cast<const CPxImageData24*>(data->m_pData);
        emptied = copy;
        control.UnLockData(data);
        control.Exit();
    }
    emptied.FreeData();
    ASSERT_EQ(0, copy.NewImage(3, 2));  // gives back the last block the pool handed out
    EXPECT_TRUE(copy.SetPixel(2, 1, ColourOf(2)));
    copy.FreeData();
    ASSERT_EQ(0, emptied.NewImage(6, 6));
    EXPECT_TRUE(IsSolid(emptied, CPxRGB{0, 0, 0}));
}

}  // namespace
