// One frame's drawing, ours on 24-bit pictures against pixman and cairo on 32-bit.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pixman.h>

#include <random>
#include <vector>

#include "BenchRatios.h"
#include "Pixmere.h"

namespace {

// The frame is kW x kH; every sprite is scaled from a kSprite-square source and drawn kSprites
// times per iteration, and the shape benches draw kShapes lines or triangles per iteration.
constexpr int kW = 1920, kH = 1080, kSprite = 256, kSprites = 500, kShapes = 1000;

struct Pos {
    int x, y;
};

// Gives kSprites corners for a sprite drawn `size` square; the fixed seed makes ours and pixman's
// benches, and every run, draw at the same places.
std::vector<Pos> Positions(int size) {
    std::mt19937 rng(7);
    // Up to a quarter of the sprite may hang off each edge, so clipping is exercised: at size 200,
    // x runs from -50 to 1770, and a sprite at 1770 ends at 1970, 50 past the right edge.
    std::uniform_int_distribution<int> px(-size / 4, kW - size * 3 / 4),
        py(-size / 4, kH - size * 3 / 4);
    std::vector<Pos> v(kSprites);
    for (Pos& p : v)
        p = {px(rng), py(rng)};
    return v;
}

// A sprite with detail in every channel.
void Fill(unsigned char* px, int stride, int bpp) {
    // `stride` and `bpp` let one filler write both 3-byte rows and 4-byte pixman pixels; only the
    // first three bytes of each pixel are set.
    for (int y = 0; y < kSprite; ++y)
        for (int x = 0; x < kSprite; ++x) {
            unsigned char* p = px + y * stride + x * bpp;
            // A different pattern per channel, wrapped to a byte by the cast: at x 100, y 60 the
            // bytes are 88, 104 (360 - 256) and 44 (300 - 256).
            p[0] = static_cast<unsigned char>(x ^ y);
            p[1] = static_cast<unsigned char>(x * 3 + y);
            p[2] = static_cast<unsigned char>(y * 5);
        }
}

// range(0) is the drawn side, 200 or 400; all setup stays outside the timed loop, which draws one
// frame's kSprites sprites.
void Ours_DrawImage(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    CPxImageData24 dst, sprite;
    dst.NewImage(kW, kH);
    sprite.NewImage(kSprite, kSprite);
    Fill(sprite.GetData(), sprite.GetLineBytes(), 3);
    CPxCanvas24 canvas(&dst);
    const auto pos = Positions(size);
    for (auto _ : state) {
        for (const Pos& p : pos)
            canvas.DrawImage(&sprite, p.x, p.y, size, size);
        benchmark::DoNotOptimize(dst.GetData());
    }
    // Items are drawn pixels, counting parts off the frame: at 200 that is 500 x 200 x 200 =
    // 20,000,000 per iteration.
    state.SetItemsProcessed(state.iterations() * kSprites * size * size);
}

// The same drawing with pixman on 32-bit pixels, replacing the covered pixels (PIXMAN_OP_SRC)
// rather than blending.
void Pixman_Bilinear32(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    std::vector<std::uint32_t> dbits(static_cast<std::size_t>(kW) * kH), sbits(kSprite * kSprite);
    Fill(reinterpret_cast<unsigned char*>(sbits.data()), kSprite * 4, 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, dbits.data(), kW * 4);
    pixman_image_t* src =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, kSprite, kSprite, sbits.data(), kSprite * 4);
    pixman_transform_t t;
    // A pixman transform maps destination to source, so the factor is kSprite / size: at 200, each
    // drawn pixel steps 1.28 source pixels.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(kSprite) / size),
                                pixman_double_to_fixed(double(kSprite) / size));
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // Pad repeat clamps bilinear taps past the sprite's edges to its border pixels.
    pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
    const auto pos = Positions(size);
    for (auto _ : state) {
        for (const Pos& p : pos)
            pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, p.x, p.y, size,
                                     size);
        benchmark::DoNotOptimize(dbits.data());
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetItemsProcessed(state.iterations() * kSprites * size * size);
}

// Lines use the first two points and `width`; triangles use all three points and ignore `width`.
struct Shape {
    int x1, y1, x2, y2, x3, y3, width;
    CPxRGB color;
};

// A fixed seed gives our benches and cairo's the same shapes: the first point anywhere in the
// frame, the others within 120 pixels of it, so shapes may cross an edge.
std::vector<Shape> Shapes() {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> px(0, kW - 1), py(0, kH - 1), d(-120, 120), w(1, 5),
        c(0, 255);
    std::vector<Shape> v(kShapes);
    for (Shape& s : v) {
        s.x1 = px(rng);
        s.y1 = py(rng);
        s.x2 = s.x1 + d(rng);
        s.y2 = s.y1 + d(rng);
        s.x3 = s.x1 + d(rng);
        s.y3 = s.y1 + d(rng);
        s.width = w(rng);
        // Braced-list elements are evaluated left to right, so the colours come out the same with
        // every compiler.
        s.color = CPxRGB{c(rng), c(rng), c(rng)};
    }
    return v;
}

// One loop for both kinds; the frame is never cleared, so each iteration draws over the last.
void Ours_Shapes(benchmark::State& state, bool lines) {
    CPxImageData24 dst;
    dst.NewImage(kW, kH);
    CPxCanvas24 canvas(&dst);
    const auto shapes = Shapes();
    for (auto _ : state) {
        for (const Shape& s : shapes) {
            if (lines)
                canvas.DrawLine(s.x1, s.y1, s.x2, s.y2, s.width, s.color);
            else
                canvas.DrawTriangle(s.x1, s.y1, s.x2, s.y2, s.x3, s.y3, s.color);
        }
        benchmark::DoNotOptimize(dst.GetData());
    }
    state.SetItemsProcessed(state.iterations() * kShapes);
}

void Ours_Lines(benchmark::State& state) {
    Ours_Shapes(state, true);
}
void Ours_Triangles(benchmark::State& state) {
    Ours_Shapes(state, false);
}

// Cairo's counterpart on a 32-bit surface; square caps make a stroke reach half its width past
// both end points.
void Cairo_Shapes(benchmark::State& state, bool lines) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    const auto shapes = Shapes();
    for (auto _ : state) {
        for (const Shape& s : shapes) {
            cairo_set_source_rgb(cr, s.color.r / 255.0, s.color.g / 255.0, s.color.b / 255.0);
            cairo_move_to(cr, s.x1 + 0.5, s.y1 + 0.5);
            cairo_line_to(cr, s.x2 + 0.5, s.y2 + 0.5);
            if (lines) {
                cairo_set_line_width(cr, s.width);
                // Stroking or filling clears the path, so the next shape starts from a fresh
                // move_to.
                cairo_stroke(cr);
            } else {
                cairo_line_to(cr, s.x3 + 0.5, s.y3 + 0.5);
                cairo_close_path(cr);
                cairo_fill(cr);
            }
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.SetItemsProcessed(state.iterations() * kShapes);
}

void Cairo_Lines(benchmark::State& state) {
    Cairo_Shapes(state, true);
}
void Cairo_Triangles(benchmark::State& state) {
    Cairo_Shapes(state, false);
}

}  // namespace

// Arg values become name suffixes such as Ours_DrawImage/200, the keys main uses; of five
// repetitions the fastest counts.
BENCHMARK(Ours_DrawImage)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(Pixman_Bilinear32)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(Ours_Lines)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(Cairo_Lines)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(Ours_Triangles)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(Cairo_Triangles)->Unit(benchmark::kMillisecond)->Repetitions(5);

int main(int argc, char** argv) {
    // Each entry: label, our bench, peer bench, and the least peer-to-ours time ratio; 1.0 asks
    // ours to be at least as fast.
    return RunWithRatios(
        argc, argv,
        {{"DrawImage 256->200, 24-bit vs pixman 32-bit", "Ours_DrawImage/200",
          "Pixman_Bilinear32/200", 1.0},
         {"DrawImage 256->400, 24-bit vs pixman 32-bit", "Ours_DrawImage/400",
          "Pixman_Bilinear32/400", 1.0},
         {"DrawLine x1000 vs cairo stroke", "Ours_Lines", "Cairo_Lines", 1.0},
         // Arrow heads: at most 0.8 of cairo's time on any processor.
         {"DrawTriangle x1000 vs cairo fill", "Ours_Triangles", "Cairo_Triangles", 1.25}});
}
