// Camera flights of `orvane view`: the pose that shows one picture large, and the poses
// on the way there.
#ifndef ORVANE_APPS_FLIGHT_H
#define ORVANE_APPS_FLIGHT_H

#include <Orvane.h>

namespace ovapp {

struct Pose {
    COv3DPoint pos{0, 0, 0};
    COv3DPoint forward{0, 0, 1};
    COv3DPoint up{0, 1, 0};
};

// How much of the window a picture faced fills along its tighter side.
constexpr double kFacedFill = 0.9;

// The pose that looks straight at a picture centred at `centre` of `size` (scene
// units), from where `from` stands (or along its forward when it stands on the
// picture), at the distance where the picture fills `fill` of a window of `window`
// pixels projected with `focus`. The up direction is kept as far as it can be.
Pose FacingPose(const Pose& from, const COv3DPoint& centre, const COvSize3D& size,
                const COvSize& window, double focus, double fill = kFacedFill);

// The pose `t` (0 to 1) of the way from `a` to `b`, eased at both ends.
Pose PoseBetween(const Pose& a, const Pose& b, double t);

}  // namespace ovapp

#endif
