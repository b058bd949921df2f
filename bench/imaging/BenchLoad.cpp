// LoadImageA on 1024 x 768 JPEG files against a bare libjpeg-turbo decode of the
// same bytes to 24-bit BGR; and a 24-megapixel JPEG shrunk while decoding to fit
// 1024 x 1024 (LoadImageFit) against its full decode followed by the same area
// reduction, which is what it replaces.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "BenchRatios.h"
#include "OvJpegSample.h"
#include "Pixmere.h"
#include "Quorra.h"

namespace {

// kFiles different 1024 x 768 JPEGs, all decoded in each iteration.
constexpr int kW = 1024, kH = 768, kFiles = 4;

const std::vector<std::vector<unsigned char>>& Files() {
    // Made once on first call: variants 0 to 3 at quality 90, so every bench times the same bytes.
    static const std::vector<std::vector<unsigned char>> files = [] {
        std::vector<std::vector<unsigned char>> v;
        for (int i = 0; i < kFiles; ++i)
            v.push_back(OvMakePhotoJpeg(kW, kH, i, 90));
        return v;
    }();
    return files;
}

void Ours_LoadJpeg(benchmark::State& state) {
    const auto& files = Files();
    CPxImageData24 img;
    for (auto _ : state) {
        for (const auto& f : files) {
            // A new stream per file so each load starts at its first byte; `img` is reused.
            CQrMemoryReadStream s(f.data(), f.size());
            if (img.LoadImageA(&s, nullptr, 0) != 0)
                state.SkipWithError("decode failed");
        }
        benchmark::DoNotOptimize(img.GetData());
    }
    // Items are files, so the rate reads as files per second.
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void Bare_LibjpegTurbo(benchmark::State& state) {
    const auto& files = Files();
    // One buffer serves all files since they share one size.
    std::vector<unsigned char> out(static_cast<std::size_t>(kW) * kH * 3);
    for (auto _ : state) {
        for (const auto& f : files) {
            jpeg_decompress_struct c;
            jpeg_error_mgr err;
            c.err = jpeg_std_error(&err);
            jpeg_create_decompress(&c);
            jpeg_mem_src(&c, f.data(), f.size());
            jpeg_read_header(&c, TRUE);
            // Set after the header and before start_decompress, which fixes the output format:
            // BGR, 3 bytes per pixel.
            c.out_color_space = JCS_EXT_BGR;
            jpeg_start_decompress(&c);
            while (c.output_scanline < c.output_height) {
                // Each row is written at the offset of the scanline about to be read.
                JSAMPROW row = &out[static_cast<std::size_t>(c.output_scanline) * kW * 3];
                jpeg_read_scanlines(&c, &row, 1);
            }
            jpeg_finish_decompress(&c);
            jpeg_destroy_decompress(&c);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

// A camera-sized picture: 6000 x 4000, made once per run.
const std::vector<unsigned char>& LargeFile() {
    static const std::vector<unsigned char> file = OvMakePhotoJpeg(6000, 4000, 1, 90);
    return file;
}

void Ours_Fit24MP(benchmark::State& state) {
    const auto& f = LargeFile();
    CPxImageData24 img;
    for (auto _ : state) {
        CQrMemoryReadStream s(f.data(), f.size());
        // The box is 1024 x 1024; a 6000 x 4000 picture at that width is 4000 x 1024 / 6000 =
        // 682.7 rows high, which is why Ours_Full24MP reduces to 1024 x 683; only the width is
        // checked here.
        if (img.LoadImageFit(&s, 1024, 1024, nullptr, 0) != 0 || img.GetWidth() != 1024)
            state.SkipWithError("fit failed");
        benchmark::DoNotOptimize(img.GetData());
    }
}

void Ours_Full24MP(benchmark::State& state) {
    const auto& f = LargeFile();
    CPxImageData24 img, small;
    for (auto _ : state) {
        CQrMemoryReadStream s(f.data(), f.size());
        // The whole 24 MP decode, then the reduction to 1024 x 683, both timed.
        if (img.LoadImageA(&s, nullptr, 0) != 0 || PxReduceImage(img, small, 1024, 683) != 0)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(small.GetData());
    }
}

}  // namespace

BENCHMARK(Ours_Fit24MP)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(Ours_Full24MP)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(Ours_LoadJpeg)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(Bare_LibjpegTurbo)->Unit(benchmark::kMillisecond)->Repetitions(5);

int main(int argc, char** argv) {
    // Goal 4.0: LoadImageFit must take at most a quarter of the time of the full decode and
    // reduction.
    return RunWithRatios(argc, argv,
                         {{"LoadImageA JPEG 1024x768 vs bare libjpeg-turbo", "Ours_LoadJpeg",
                           "Bare_LibjpegTurbo", 0.95},
                          {"LoadImageFit 24 MP JPEG to 1024 vs its full decode", "Ours_Fit24MP",
                           "Ours_Full24MP", 4.0}});
}
