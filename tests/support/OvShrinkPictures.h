// Two 1024-pixel pictures that show how well shrinking keeps what it must: a zone
// plate and smooth gradients cut by hard edges.
#ifndef TESTS_SUPPORT_OVSHRINKPICTURES_H
#define TESTS_SUPPORT_OVSHRINKPICTURES_H

#include <cmath>

namespace ovshrink {

constexpr int kSource = 1024;

// A zone plate whose frequency rises from 0 at the centre to the Nyquist limit at
// the edges; each channel is phase-shifted so that all three differ.
inline int Zone(int x, int y, int c) {
    const double cx = x + 0.5 - kSource / 2.0, cy = y + 0.5 - kSource / 2.0;
    return static_cast<int>(
        std::lround(127.5 + 127.0 * std::cos(M_PI * (cx * cx + cy * cy) / kSource + c)));
}

// Smooth gradients cut by hard edges: a checkerboard of large cells, a box and a disc.
inline int Edges(int x, int y, int c) {
    const double g = x * 0.2 + y * 0.05 + 20 * c;
    double v = g;
    if (x > 300 && x < 700 && y > 211 && y < 623)
        v = 230 - g * 0.5;
    else if ((x - 700) * (x - 700) + (y - 700) * (y - 700) < 200 * 200)
        v = 20 + y * 0.1;
    else if ((x / 97 + y / 131) % 2 == 0)
        v = 255 - g;
    return static_cast<int>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
}

}  // namespace ovshrink

#endif
