// Shrinking a 1024-pixel zone plate and a picture of gradients and hard edges: ours as
// a loaded picture is drawn at a new size every time (a moving camera) and at the same
// size every time (a still one, from its shrunk copy), and a plain picture's path,
// against cairo's bilinear and GOOD filters. Each run reports its time per target
// pixel and its PSNR against the exact area average computed in double precision.
// MakeTable reports the one-off cost of a table per source pixel.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "BenchRatios.h"
#include "OvShrinkPictures.h"
#include "Pixmere.h"

namespace {

constexpr int kSrc = ovshrink::kSource;
const int kSizes[] = {1000, 700, 513, 400, 300, 200, 130, 100, 70, 50, 33};
const char* const kPictures[] = {"zone", "edges"};

using ovshrink::Edges;
using ovshrink::Zone;

int Value(int pic, int x, int y, int c) {
    return pic == 0 ? Zone(x, y, c) : Edges(x, y, c);
}

void Fill(CPxImageData24& img, int pic) {
    img.NewImage(kSrc, kSrc);
    for (int y = 0; y < kSrc; ++y) {
        unsigned char* row = img.GetScanLine(y);
        for (int x = 0; x < kSrc; ++x)
            for (int c = 0; c < 3; ++c)
                row[3 * x + c] = static_cast<unsigned char>(Value(pic, x, y, c));
    }
}

const CPxImageData24& Source(int pic) {
    static CPxImageData24 img[2];
    if (img[pic].IsEmpty())
        Fill(img[pic], pic);
    return img[pic];
}

// Exact area average of `src` into d x d, in double precision, per channel.
std::vector<double> AreaAverage(const CPxImageData24& src, int d) {
    const int n = src.GetWidth();
    std::vector<std::vector<std::pair<int, double>>> taps(d);
    for (int t = 0; t < d; ++t) {
        const double a = double(t) * n / d, b = double(t + 1) * n / d;
        for (int i = static_cast<int>(a); i < n && i < b; ++i) {
            const double lo = std::max(a, double(i)), hi = std::min(b, double(i + 1));
            if (hi > lo)
                taps[t].push_back({i, (hi - lo) / (b - a)});
        }
    }
    std::vector<double> rows(static_cast<std::size_t>(n) * d * 3), out(std::size_t(d) * d * 3);
    for (int y = 0; y < n; ++y) {
        const unsigned char* s = src.GetScanLine(y);
        for (int t = 0; t < d; ++t)
            for (int c = 0; c < 3; ++c) {
                double acc = 0;
                for (const auto& p : taps[t])
                    acc += s[3 * p.first + c] * p.second;
                rows[(std::size_t(y) * d + t) * 3 + c] = acc;
            }
    }
    for (int t = 0; t < d; ++t)
        for (int x = 0; x < d; ++x)
            for (int c = 0; c < 3; ++c) {
                double acc = 0;
                for (const auto& p : taps[t])
                    acc += rows[(std::size_t(p.first) * d + x) * 3 + c] * p.second;
                out[(std::size_t(t) * d + x) * 3 + c] = acc;
            }
    return out;
}

const std::vector<double>& Reference(int pic, int d) {
    static std::map<std::pair<int, int>, std::vector<double>> cache;
    auto it = cache.find({pic, d});
    if (it == cache.end())
        it = cache.emplace(std::make_pair(pic, d), AreaAverage(Source(pic), d)).first;
    return it->second;
}

// PSNR of d x d pixels read through `at(x, y, c)` against the reference.
template <class At>
double Psnr(int pic, int d, At at) {
    const std::vector<double>& ref = Reference(pic, d);
    double err = 0;
    for (int y = 0; y < d; ++y)
        for (int x = 0; x < d; ++x)
            for (int c = 0; c < 3; ++c) {
                const double e = at(x, y, c) - std::round(ref[(std::size_t(y) * d + x) * 3 + c]);
                err += e * e;
            }
    err /= 3.0 * d * d;
    return err == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / err);
}

void Finish(benchmark::State& state, int pic, double psnr, double pixels) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pixels));
    state.counters["ns_per_px"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * pixels * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["PSNR_dB"] = psnr;
    state.SetLabel(kPictures[pic]);
}

// Draws `src` at d x d. Moving: each iteration draws it at d x d and then at d + 1 x
// d + 1 elsewhere, so no drawing repeats the size of the one before (as in a frame
// whose camera moves); still: at d x d again and again.
void DrawOurs(benchmark::State& state, CPxImageData24& src, bool moving) {
    const int pic = static_cast<int>(state.range(0)), d = static_cast<int>(state.range(1));
    CPxImageData24 dst, other;
    dst.NewImage(d, d);
    other.NewImage(d + 1, d + 1);
    CPxCanvas24 canvas(&dst), otherCanvas(&other);
    for (auto _ : state) {
        canvas.DrawImage(&src, 0, 0, d, d);
        if (moving)
            otherCanvas.DrawImage(&src, 0, 0, d + 1, d + 1);
        benchmark::DoNotOptimize(dst.GetData());
    }
    const double pixels = double(d) * d + (moving ? double(d + 1) * (d + 1) : 0.0);
    Finish(state, pic,
           Psnr(pic, d, [&](int x, int y, int c) { return dst.GetScanLine(y)[3 * x + c]; }),
           pixels);
}

// A picture as the library loads it, drawn at a new size every time: from its table
// when 16 or more times smaller (made beforehand, as a drawn picture keeps it), else
// from its pixels.
void Ours(benchmark::State& state) {
    const int d = static_cast<int>(state.range(1));
    CPxShrinkImage24 src;
    static_cast<CPxImageData24&>(src) = Source(static_cast<int>(state.range(0)));
    src.PrepareShrink(d, d);
    src.PrepareShrink(d + 1, d + 1);
    DrawOurs(state, src, true);
    state.counters["kept_bytes"] = static_cast<double>(src.GetShrinkBytes());
}

// The same picture drawn at the same size frame after frame: from its shrunk copy.
void Ours_Still(benchmark::State& state) {
    CPxShrinkImage24 src;
    static_cast<CPxImageData24&>(src) = Source(static_cast<int>(state.range(0)));
    DrawOurs(state, src, false);
    state.counters["kept_bytes"] = static_cast<double>(src.GetShrinkBytes());
}

// A plain picture, drawn at one size: every pixel under the target read each time.
void Plain(benchmark::State& state) {
    CPxImageData24 src = Source(static_cast<int>(state.range(0)));
    DrawOurs(state, src, false);
}

void Cairo(benchmark::State& state, cairo_filter_t filter) {
    const int pic = static_cast<int>(state.range(0)), d = static_cast<int>(state.range(1));
    cairo_surface_t* src = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSrc, kSrc);
    unsigned char* sp = cairo_image_surface_get_data(src);
    const int sstride = cairo_image_surface_get_stride(src);
    for (int y = 0; y < kSrc; ++y)
        for (int x = 0; x < kSrc; ++x)
            for (int c = 0; c < 3; ++c)
                sp[y * sstride + 4 * x + c] = static_cast<unsigned char>(Value(pic, x, y, c));
    cairo_surface_mark_dirty(src);
    cairo_surface_t* dst = cairo_image_surface_create(CAIRO_FORMAT_RGB24, d, d);
    cairo_t* cr = cairo_create(dst);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_scale(cr, double(d) / kSrc, double(d) / kSrc);
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), filter);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    for (auto _ : state) {
        cairo_paint(cr);
        cairo_surface_flush(dst);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(dst));
    }
    const unsigned char* dp = cairo_image_surface_get_data(dst);
    const int dstride = cairo_image_surface_get_stride(dst);
    Finish(state, pic,
           Psnr(pic, d, [&](int x, int y, int c) { return dp[y * dstride + 4 * x + c]; }),
           double(d) * d);
    cairo_destroy(cr);
    cairo_surface_destroy(dst);
    cairo_surface_destroy(src);
}

void Cairo_Bilinear(benchmark::State& state) {
    Cairo(state, CAIRO_FILTER_BILINEAR);
}
void Cairo_Good(benchmark::State& state) {
    Cairo(state, CAIRO_FILTER_GOOD);
}

// The one-off cost of a picture's table for drawing at range(1) x range(1), per source
// pixel.
void MakeTable(benchmark::State& state) {
    const int d = static_cast<int>(state.range(1));
    CPxShrinkImage24 src;
    static_cast<CPxImageData24&>(src) = Source(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        src.FreeShrink();
        src.PrepareShrink(d, d);
    }
    state.SetItemsProcessed(state.iterations() * kSrc * kSrc);
    state.counters["ns_per_src_px"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSrc * kSrc * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["table_bytes"] = static_cast<double>(src.GetShrinkBytes());
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int pic = 0; pic < 2; ++pic)
        for (int d : kSizes)
            b->Args({pic, d});
    b->ArgNames({"pic", "size"})->Repetitions(3);
}

}  // namespace

BENCHMARK(Ours)->Apply(Sizes);
BENCHMARK(Ours_Still)->Apply(Sizes);
BENCHMARK(Plain)->Apply(Sizes);
BENCHMARK(Cairo_Bilinear)->Apply(Sizes);
BENCHMARK(Cairo_Good)->Apply(Sizes);
// The tables for sizes 64 (grid step 4) and 33 (step 4; 16 would be step 8).
BENCHMARK(MakeTable)->Args({0, 64})->Args({0, 33})->ArgNames({"pic", "size"});

int main(int argc, char** argv) {
    std::vector<BenchRatio> ratios;
    for (int pic = 0; pic < 2; ++pic)
        for (int d : kSizes) {
            const std::string args = "/pic:" + std::to_string(pic) + "/size:" + std::to_string(d);
            ratios.push_back({std::string(kPictures[pic]) + " 1024->" + std::to_string(d) +
                                  ": cairo bilinear / ours",
                              "Ours" + args, "Cairo_Bilinear" + args, 1.0});
            ratios.push_back({std::string(kPictures[pic]) + " 1024->" + std::to_string(d) +
                                  ": cairo bilinear / ours still",
                              "Ours_Still" + args, "Cairo_Bilinear" + args, 1.0});
        }
    return RunInterleavedWithRatios(argc, argv, ratios);
}
