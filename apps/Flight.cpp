#include "Flight.h"

#include <algorithm>
#include <cmath>

namespace ovapp {

namespace {

COv3DPoint Add(const COv3DPoint& a, const COv3DPoint& b, double k = 1) {
    return COv3DPoint{a.x + k * b.x, a.y + k * b.y, a.z + k * b.z};
}

double Dot(const COv3DPoint& a, const COv3DPoint& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// `v` scaled to length 1; `fallback` for a vector too short to have a direction.
COv3DPoint Unit(const COv3DPoint& v, const COv3DPoint& fallback) {
    const double length = std::sqrt(Dot(v, v));
    if (!(length > 1e-9))
        return fallback;
    return COv3DPoint{v.x / length, v.y / length, v.z / length};
}

// `up` made perpendicular to `forward`; another axis when they are parallel.
COv3DPoint UpFor(const COv3DPoint& forward, const COv3DPoint& up) {
    COv3DPoint u = Add(up, forward, -Dot(up, forward));
    if (Dot(u, u) < 1e-12) {
        const COv3DPoint other =
            std::fabs(forward.y) < 0.9 ? COv3DPoint{0, 1, 0} : COv3DPoint{0, 0, 1};
        u = Add(other, forward, -Dot(other, forward));
    }
    return Unit(u, COv3DPoint{0, 1, 0});
}

}  // namespace

Pose FacingPose(const Pose& from, const COv3DPoint& centre, const COvSize3D& size,
                const COvSize& window, double focus, double fill) {
    Pose to;
    to.forward = Unit(Add(centre, from.pos, -1), Unit(from.forward, COv3DPoint{0, 0, 1}));
    to.up = UpFor(to.forward, from.up);
    // A picture at depth z is focus / z pixels per scene unit wide and high.
    const double width = std::max(1, window.width) * fill;
    const double height = std::max(1, window.height) * fill;
    const double depth = focus * std::max(size.width / width, size.height / height);
    to.pos = Add(centre, to.forward, -depth);
    return to;
}

Pose PoseBetween(const Pose& a, const Pose& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    const double s = t * t * (3 - 2 * t);
    Pose p;
    p.pos = Add(a.pos, Add(b.pos, a.pos, -1), s);
    p.forward = Unit(Add(a.forward, Add(b.forward, a.forward, -1), s), b.forward);
    p.up = UpFor(p.forward, Add(a.up, Add(b.up, a.up, -1), s));
    return p;
}

}  // namespace ovapp
