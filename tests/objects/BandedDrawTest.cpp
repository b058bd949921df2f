// A screen's draw threads: the same pixels as one thread for pictures, text, arrowed
// lines and frames crossing the bands' edges, and a client's own kind of virtual
// object still drawn on the client's thread.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ObjectsFixture.h"

using namespace ovobjtest;

namespace {

// A framed object whose virtual objects note the threads that draw them.
class ThreadNotingObject final : public COvObject {
public:
    class Virtual final : public COvVirtualObject {
    public:
        explicit Virtual(std::vector<std::thread::id>& drawnOn) : m_DrawnOn(drawnOn) {}
        int Draw(CPxCanvas24* canvas, CPx2DPoint topLeft) override {
            m_DrawnOn.push_back(std::this_thread::get_id());
            return COvVirtualObject::Draw(canvas, topLeft);
        }

    private:
        std::vector<std::thread::id>& m_DrawnOn;
    };
    COvVirtualObject* MakeVirtualObject() override { return new Virtual(drawnOn); }
    std::vector<std::thread::id> drawnOn;
};

// The finished picture of the screen's last canvas update.
std::vector<unsigned char> Canvas(const COvScreen& screen) {
    const CPxImageData24& image = ovscreentest::SurfaceOf(screen)->m_ZImage;
    const unsigned char* bytes = image.GetData();
    const std::size_t size = static_cast<std::size_t>(image.GetHeight()) * image.m_nLineBytes;
    return std::vector<unsigned char>(bytes, bytes + size);
}

}  // namespace

TEST(BandedDraw, EveryThreadCountGivesThePixelsOfOne) {
    // An odd height, so that no band edge falls on a round row. A plain screen, whose
    // bands lay the background too.
    ovscreentest::BasicStage<COvScreen> stage(320, 241, Stage::kBack);
    COvControl& control = stage.log.control;
    const std::string picture = ovscreentest::WritePicture(97, 61, ovscreentest::Gradient);
    // Enlarged, shrunk a little and a lot, overlapping at different depths, framed.
    struct Placement {
        double x, y, z, w, h;
        int frame;
    };
    const Placement placements[] = {{-8, 3, 40, 40, 27, 3},
                                    {5, -4, 10, 23, 14, 1},
                                    {-3, -9, 0, 5, 3, 2},
                                    {12, 10, -20, 9, 30, 4}};
    COvImageObject images[4];
    for (int i = 0; i < 4; ++i) {
        const Placement& p = placements[i];
        ASSERT_EQ(images[i].Init(&control, picture.c_str(), OV_3DPOINT(p.x, p.y, p.z),
                                 OV_SIZE3D(p.w, p.h), OV_SIZE(97, 61), 0, 1, nullptr, nullptr,
                                 COvFrameStyle{0, p.frame, CPxRGB{255, 200, 0}}, 0, 0),
                  0);
        stage.scene.AddObject(&images[i]);
    }
    COvTextStyle style;
    style.m_nSize = 20;
    style.m_TextColor = CPxRGB{0, 0, 0};
    style.m_BackColor = CPxRGB{250, 250, 250};
    COvTextObject text;
    ASSERT_EQ(
        text.Init(&control, "Bands of one canvas", style, OV_3DPOINT(2, 1, -5), OV_SIZE3D(30, 6),
                  OV_SIZE(0, 0), 0, 1, nullptr, COvFrameStyle{0, 1, CPxRGB{0, 0, 200}}),
        0);
    stage.scene.AddObject(&text);
    // Steep and shallow lines with heads at both ends, from top to bottom.
    COvLineObject lines[3];
    const double ends[3][4] = {{-20, -17, 21, 16}, {-23, 5, 22, -6}, {3, -18, 4, 17}};
    for (int i = 0; i < 3; ++i) {
        lines[i].Init(&control, OV_3DPOINT(ends[i][0], ends[i][1], -10 * i),
                      OV_3DPOINT(ends[i][2], ends[i][3], -10 * i),
                      COvLineStyle{2 + 2 * i, CPxRGB{30, 220, 60}, 1, 1, 0}, 0, 1, nullptr);
        stage.scene.AddObject(&lines[i]);
    }
    stage.scene.Update();
    ASSERT_TRUE(OvPumpUntilLoaded(
        [&] { return stage.screen.GetUpdateInterval() == OV_SCREEN_SLOW_PERIOD; }));

    // Over a background picture (copied) and over the plain colour (filled).
    for (const char* back : {picture.c_str(), static_cast<const char*>(nullptr)}) {
        stage.screen.SetDrawThreads(1);
        stage.screen.SetBackImage(back, OV_BACK_STRETCH, 0);
        const std::vector<unsigned char> one = Canvas(stage.screen);
        for (int threads : {2, 3, 4}) {
            stage.screen.SetDrawThreads(threads);
            EXPECT_EQ(stage.screen.GetDrawThreads(),
                      std::min<int>(threads, std::max(1u, std::thread::hardware_concurrency())));
            // Twice: the second frame reuses the threads of the first.
            for (int frame = 0; frame < 2; ++frame) {
                stage.screen.UpdateCanvas();
                EXPECT_TRUE(Canvas(stage.screen) == one)
                    << threads << " threads, frame " << frame << ", back " << (back != nullptr);
            }
        }
    }
    EXPECT_EQ(stage.screen.GetUpdateInterval(), OV_SCREEN_SLOW_PERIOD);

    // A client's kind among them: the whole frame is drawn on this thread, as with one.
    ThreadNotingObject noting;
    ASSERT_EQ(noting.Init(&control, 1, OV_3DPOINT(0, 0, -30), OV_SIZE3D(20, 20), 0, 1, nullptr,
                          COvFrameStyle{0, 5, CPxRGB{200, 0, 200}}),
              0);
    stage.scene.AddObject(&noting);
    stage.scene.Update();
    stage.screen.SetDrawThreads(1);
    stage.screen.UpdateCanvas();
    const std::vector<unsigned char> withClient = Canvas(stage.screen);
    stage.screen.SetDrawThreads(2);
    noting.drawnOn.clear();
    stage.screen.UpdateCanvas();
    EXPECT_TRUE(Canvas(stage.screen) == withClient);
    EXPECT_EQ(noting.drawnOn, std::vector<std::thread::id>{std::this_thread::get_id()});

    stage.scene.RemoveObject(&noting);
    stage.scene.RemoveObject(&text);
    for (COvLineObject& line : lines)
        stage.scene.RemoveObject(&line);
    for (COvImageObject& image : images)
        stage.scene.RemoveObject(&image);
    std::remove(picture.c_str());
}
