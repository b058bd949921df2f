// The camera flights of `orvane view`: where a flight to a picture ends.
#include <gtest/gtest.h>

#include <cmath>

#include "Flight.h"

namespace {

using ovapp::Pose;

double Dot(const COv3DPoint& a, const COv3DPoint& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The end pose looks at the picture's centre and shows it at 90% of the window along
// its tighter side, from any start: straight in front, off to a side, below and
// looking up, or standing on the picture itself.
TEST(FlightTest, EndsFacingThePictureFillingMostOfTheWindow) {
    struct Case {
        const char* what;
        Pose from;
        COv3DPoint centre;
        COvSize3D size;
        COvSize window;
    };
    const Case cases[] = {
        {"ahead, wide window",
         {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
         {0, 0, 2000},
         {240, 180},
         {1280, 720}},
        {"to a side, tall picture",
         {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
         {900, -300, 1500},
         {90, 160},
         {800, 600}},
        {"below, looking up",
         {{0, -5000, 0}, {0, 1, 0}, {0, 0, -1}},
         {40, 0, 10},
         {100, 100},
         {640, 480}},
        {"on the picture", {{5, 5, 5}, {1, 0, 0}, {0, 1, 0}}, {5, 5, 5}, {300, 200}, {1000, 1000}},
    };
    const double focus = 2000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Pose to = ovapp::FacingPose(c.from, c.centre, c.size, c.window, focus);
        EXPECT_NEAR(Dot(to.forward, to.forward), 1, 1e-9);
        EXPECT_NEAR(Dot(to.up, to.up), 1, 1e-9);
        EXPECT_NEAR(Dot(to.forward, to.up), 0, 1e-9);
        // The centre lies straight ahead at the depth that gives the size asked for.
        const COv3DPoint d{c.centre.x - to.pos.x, c.centre.y - to.pos.y, c.centre.z - to.pos.z};
        const double depth = Dot(d, to.forward);
        ASSERT_GT(depth, 0);
        EXPECT_NEAR(Dot(d, d), depth * depth, 1e-6 * depth * depth);
        const double fillW = focus / depth * c.size.width / c.window.width;
        const double fillH = focus / depth * c.size.height / c.window.height;
        EXPECT_NEAR(std::max(fillW, fillH), 0.9, 1e-9);
        // The flight's last frame is the end pose.
        const Pose end = ovapp::PoseBetween(c.from, to, 1.0);
        EXPECT_NEAR(end.pos.x, to.pos.x, 1e-9);
        EXPECT_NEAR(end.pos.z, to.pos.z, 1e-9);
        EXPECT_NEAR(Dot(end.forward, to.forward), 1, 1e-9);
    }
}

}  // namespace
