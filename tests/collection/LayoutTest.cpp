// A collection as a scene: the versions of each picture, the layouts, and versions
// made by the loading threads when a screen first shows the pictures.
#include <cmath>
#include <filesystem>

#include "CollectionFixture.h"
#include "OvCamera.h"
#include "OvControl.h"
#include "OvHeadlessFixture.h"
#include "OvScreen.h"
#include "tests/screen/ScreenFixture.h"

using namespace ovcolltest;

namespace {

COvPhoto Picture(const std::string& path, int w, int h, const std::string& date,
                 bool taken = true) {
    COvPhoto p;
    p.m_strPath = path;
    p.m_nWidth = w;
    p.m_nHeight = h;
    p.m_strDate = date;
    p.m_bDateTaken = taken;
    return p;
}

// Camera-space depth and the side and upward offsets of a point seen from the start.
struct Seen {
    double side, up, depth;
};
Seen SeenFrom(const COvCameraStart& c, const COv3DPoint& p) {
    const COv3DPoint d{p.x - c.m_Pos.x, p.y - c.m_Pos.y, p.z - c.m_Pos.z};
    const COv3DPoint f = c.m_Forward, u = c.m_Up;
    // side = up x forward (left-handed: x to the right)
    const COv3DPoint s{u.y * f.z - u.z * f.y, u.z * f.x - u.x * f.z, u.x * f.y - u.y * f.x};
    return {d.x * s.x + d.y * s.y + d.z * s.z, d.x * u.x + d.y * u.y + d.z * u.z,
            d.x * f.x + d.y * f.y + d.z * f.z};
}

}  // namespace

TEST(CollectionVersions, OneVersionPerSideBelowTheOriginalThenTheOriginal) {
    struct Case {
        int w, h;
        std::vector<std::pair<int, int>> sizes;  // made versions, then the original
    };
    const Case cases[] = {
        {4000, 3000, {{128, 96}, {256, 192}, {512, 384}, {1024, 768}, {4000, 3000}}},
        {200, 300, {{85, 128}, {171, 256}, {200, 300}}},
        {256, 100, {{128, 50}, {256, 100}}},
        {100, 100, {{100, 100}}},
    };
    for (const Case& c : cases) {
        const auto versions = OvPictureVersions(Picture("/p/x.jpg", c.w, c.h, ""));
        ASSERT_EQ(versions.size(), c.sizes.size()) << c.w << "x" << c.h;
        for (std::size_t i = 0; i < versions.size(); ++i) {
            EXPECT_EQ(std::make_pair(versions[i].m_nWidth, versions[i].m_nHeight), c.sizes[i]);
            const bool original = i + 1 == versions.size();
            EXPECT_EQ(versions[i].m_strName,
                      original
                          ? "/p/x.jpg"
                          : "orvane-version:" + std::to_string(versions[i].m_nSide) + ":/p/x.jpg");
        }
    }
}

TEST(CollectionLayout, LayoutsPlaceUprightBoxesInOrderAndTheStartShowsTheFirst) {
    // Given out of date order: the timeline orders by date itself.
    const std::vector<COvPhoto> pictures = {
        Picture("/p/a.jpg", 300, 200, "2020:01:03 00:00:00"),
        Picture("/p/b.jpg", 200, 400, "2020:01:01 00:00:00"),
        Picture("/p/c.jpg", 100, 100, "2020:01:02 00:00:00", false),
        Picture("/p/d.jpg", 640, 480, "2020:01:04 00:00:00"),
        Picture("/p/e.jpg", 480, 640, "2020:01:05 00:00:00"),
    };
    for (const int layout : {OV_LAYOUT_WALL, OV_LAYOUT_RING, OV_LAYOUT_TIMELINE}) {
        SCOPED_TRACE(layout);
        COvLayoutOptions options;
        options.m_nLayout = layout;
        std::vector<COvPlacement> places;
        COvCameraStart start;
        ASSERT_EQ(OvLayOut(pictures, options, places, start), 0);
        ASSERT_EQ(places.size(), pictures.size());
        for (std::size_t i = 0; i < places.size(); ++i) {
            const COvSize3D s = places[i].m_Size;
            EXPECT_NEAR(std::max(s.width, s.height), options.m_dCell, 1e-9);
            EXPECT_NEAR(s.width * pictures[i].m_nHeight, s.height * pictures[i].m_nWidth, 1e-6);
        }
        std::vector<Seen> seen;
        for (const COvPlacement& p : places)
            seen.push_back(SeenFrom(start, p.m_Pos));
        // The order each layout reads in, and that the first one is in view.
        const std::vector<int> order = layout == OV_LAYOUT_TIMELINE
                                           ? std::vector<int>{1, 2, 0, 3, 4}
                                           : std::vector<int>{0, 1, 2, 3, 4};
        const Seen first = seen[order[0]];
        EXPECT_GT(first.depth, 0);
        EXPECT_LT(std::abs(first.side) / first.depth, 0.32) << "within a 1280-wide view";
        EXPECT_LT(std::abs(first.up) / first.depth, 0.18) << "within a 720-high view";
        for (std::size_t k = 1; k < order.size(); ++k) {
            const Seen a = seen[order[k - 1]], b = seen[order[k]];
            const COv3DPoint pa = places[order[k - 1]].m_Pos, pb = places[order[k]].m_Pos;
            if (layout == OV_LAYOUT_WALL) {
                // Left to right along a row, or down to the next row.
                EXPECT_TRUE((pb.y == pa.y && pb.x > pa.x) || pb.y < pa.y) << k;
                EXPECT_EQ(pb.z, pa.z);
            } else if (layout == OV_LAYOUT_RING) {
                // Around the camera at one distance, turning one way.
                EXPECT_NEAR(std::hypot(pb.x, pb.z), std::hypot(pa.x, pa.z), 1e-6);
                EXPECT_GT(std::atan2(pb.x, pb.z), std::atan2(pa.x, pa.z)) << k;
            } else {
                EXPECT_GT(b.depth, a.depth) << "later pictures lie farther " << k;
            }
        }
        EXPECT_GT(start.m_nRange, seen[order.back()].depth);
    }
    std::vector<COvPlacement> places;
    COvCameraStart start;
    EXPECT_EQ(OvLayOut({}, COvLayoutOptions(), places, start), OV_COLLECTION_E_EMPTY);
    COvLayoutOptions bad;
    bad.m_nLayout = 7;
    EXPECT_EQ(OvLayOut(pictures, bad, places, start), OV_COLLECTION_E_ARGUMENT);
}

// Two pictures on a wall rendered from the start, which frames them at about 550 pixels
// on a 1280 x 720 window: nothing is made before the screen asks; then the loading
// threads make the 512 versions through the data layer and store them, and each box
// shows its picture in its upright aspect.
TEST_F(CollectionTest, VersionsAreMadeWhenTheScreenFirstShowsThePictures) {
    const CPxRGB red{255, 0, 0}, blue{0, 0, 255};
    Write("p/1.png", PngOf(600, 400, red));
    Write("p/2.jpg", JpegWithExif(600, 300, blue, 8, "2000:01:01 00:00:00"));
    COvCollection collection;
    ASSERT_EQ(collection.Add(Path("p").c_str()), 0);
    collection.Sort();
    ASSERT_EQ(collection.GetPictures().size(), 2u);

    ovscreentest::Stage stage(1280, 720);
    auto* creator = new COvVersionCreator(nullptr, &stage.log.control);
    stage.log.control.AddStreamCreator(creator);
    COvCollectionScene shown;
    ASSERT_EQ(
        shown.Init(&stage.log.control, &stage.scene, collection.GetPictures(), COvLayoutOptions()),
        0);
    ASSERT_EQ(shown.GetImages().size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(Thumbnails())) << "nothing made before it is shown";

    const COvCameraStart& start = shown.GetCameraStart();
    stage.camera.SetPos(start.m_Pos);
    ASSERT_EQ(stage.camera.SetDirection(start.m_Forward, start.m_Up), 0);
    stage.camera.SetRange(start.m_nRange);
    stage.scene.Update();

    // Sorted: the dated JPEG (turned to 300 x 600) first, left of the PNG.
    const CPxRGB colours[] = {blue, red};
    const double aspects[] = {0.5, 1.5};
    auto boxesShown = [&] {
        int right = 0;
        for (int i = 0; i < stage.screen.GetDisplayedObjectCount(); ++i) {
            COvObject* object = nullptr;
            CPx2DPoint at{0, 0};
            COvSize size{0, 0};
            if (stage.screen.GetDisplayedObject(i, object, &at, &size) != 0)
                return false;
            const int k = object == shown.GetImages()[0].get() ? 0 : 1;
            CPxRGB c{-1, -1, -1};
            stage.window.GetPixel(at.x + size.width / 2, at.y + size.height / 2, c);
            if (!OvSameColour(c, colours[k], 12) ||
                std::abs(double(size.width) / size.height - aspects[k]) > 0.05)
                return false;
            right += k == 0 ? -at.x : at.x;
        }
        return stage.screen.GetDisplayedObjectCount() == 2 && right > 0;
    };
    EXPECT_TRUE(OvPumpUntilLoaded(boxesShown));

    COvThumbnails cache;
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string& path = collection.GetPictures()[i].m_strPath;
        SCOPED_TRACE(path);
        const COvImageInfo* chosen = shown.GetImages()[i]->GetNowImageData().m_pImageInfo;
        ASSERT_NE(chosen, nullptr);
        EXPECT_STREQ(static_cast<const char*>(chosen->m_Info.m_strName),
                     ("orvane-version:512:" + path).c_str());
        EXPECT_TRUE(ReadPng(cache.ThumbnailPath(path, 512)).ok) << "stored for next time";
        for (const int side : {128, 256, 1024})
            EXPECT_FALSE(std::filesystem::exists(cache.ThumbnailPath(path, side)))
                << "nothing made that was not asked for: " << side;
    }
    shown.Exit();

    // Labels: the date (taken, else the file's) under each picture, or the file name.
    COvLayoutOptions labelled;
    labelled.m_nLabels = OV_LABELS_DATE;
    COvCollectionScene dated;
    ASSERT_EQ(dated.Init(&stage.log.control, nullptr, collection.GetPictures(), labelled), 0);
    ASSERT_EQ(dated.GetLabels().size(), 2u);
    EXPECT_STREQ(dated.GetLabels()[0]->GetText(), "2000-01-01 00:00");
    labelled.m_nLabels = OV_LABELS_NAME;
    ASSERT_EQ(dated.Init(&stage.log.control, nullptr, collection.GetPictures(), labelled), 0);
    EXPECT_STREQ(dated.GetLabels()[1]->GetText(), "1.png");
    for (std::size_t i = 0; i < 2; ++i) {
        const COvObject& image = *dated.GetImages()[i];
        const COvObject& label = *dated.GetLabels()[i];
        EXPECT_LT(label.GetPos().y + label.GetSize().height / 2,
                  image.GetPos().y - image.GetSize().height / 2)
            << "below its picture";
        EXPECT_EQ(label.GetPos().x, image.GetPos().x);
    }
}
