// Collections side by side with a desktop's thumbnailer, on photos made here:
//  - the 1024 version of 12 to 24 megapixel JPEGs (the shrinking decode and the
//    collection's version making) against Debian's vipsthumbnail making the same
//    size into a PNG, in throughput, and how alike the two results are (SSIM on luma);
//  - a header scan of 10,000 small JPEG and PNG files, warm;
//  - `orvane render` of a 10,000-photo folder whose versions exist, from the program's
//    start to its written frame (which it writes once every picture in view shows).
// Wall time throughout: vipsthumbnail and the program are processes of their own.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "OvCollection.h"
#include "OvJpegSample.h"
#include "Pixmere.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;

constexpr int kSide = 1024;
constexpr int kFolderPhotos = 10000;

// The fastest time of one unit of work seen by each measurement, in seconds.
double g_ours = std::numeric_limits<double>::infinity();
double g_vips = std::numeric_limits<double>::infinity();
double g_scan = std::numeric_limits<double>::infinity();
double g_render = std::numeric_limits<double>::infinity();

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return std::remove(path);
}

// A temporary folder for everything this program makes, removed at exit.
const std::string& Work() {
    static const std::string root = [] {
        char name[] = "/tmp/orvane-collection-bench-XXXXXX";
        const char* made = ::mkdtemp(name);
        if (made == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        std::atexit([] { ::nftw(Work().c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); });
        return std::string(made);
    }();
    return root;
}

// Runs a program with its arguments and waits, its output into `output` (else
// dropped); true when it exits with 0.
bool Run(const std::vector<std::string>& args, const std::string& output = "/dev/null") {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A photo-like picture: broad gradients, soft shapes of middle size and grain.
Bytes MakePhoto(int w, int h, int seed) {
    std::vector<int> cx(static_cast<std::size_t>(w)), cy(static_cast<std::size_t>(h));
    for (int x = 0; x < w; ++x)
        cx[x] =
            static_cast<int>(40 * std::sin(x * (0.004 + 0.001 * seed)) + 20 * std::sin(x * 0.031));
    for (int y = 0; y < h; ++y)
        cy[y] =
            static_cast<int>(40 * std::cos(y * (0.005 + 0.0007 * seed)) + 20 * std::sin(y * 0.027));
    return OvEncodeJpeg(w, h, 3, JCS_RGB, 90, false, [&](int y, unsigned char* row) {
        unsigned int noise = static_cast<unsigned int>(y * 2654435761u + seed);
        for (int x = 0; x < w; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int grain = static_cast<int>((noise >> 16) & 7) - 4;
            const int base = 128 + cx[x] + cy[y] + grain;
            unsigned char* p = row + static_cast<std::size_t>(x) * 3;
            p[0] = static_cast<unsigned char>(std::clamp(base + x * 60 / w - 30, 0, 255));
            p[1] = static_cast<unsigned char>(std::clamp(base + cx[x] / 2 - 10 * seed, 0, 255));
            p[2] = static_cast<unsigned char>(std::clamp(base - y * 80 / h + 20, 0, 255));
        }
    });
}

// 12 to 24 megapixel JPEGs, in landscape and portrait shapes.
const std::vector<std::string>& Photos() {
    static const std::vector<std::string> paths = [] {
        const int sizes[][2] = {{4000, 3000}, {4240, 2832}, {4000, 6000}, {5472, 3648}};
        std::vector<std::string> made;
        for (int i = 0; i < 4; ++i) {
            const std::string path = Work() + "/photo-" + std::to_string(i) + ".jpg";
            if (!OvWriteFile(path.c_str(), MakePhoto(sizes[i][0], sizes[i][1], i + 1)))
                std::exit(1);
            made.push_back(path);
        }
        return made;
    }();
    return paths;
}

std::string VipsOutput(std::size_t i) {
    return Work() + "/vips-" + std::to_string(i) + ".png";
}

void Ours_Version1024(benchmark::State& state) {
    const std::vector<std::string>& photos = Photos();
    COvThumbnails thumbnails((Work() + "/ours").c_str());
    Bytes out;
    std::size_t next = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        int made = 0;
        for (const std::string& path : photos) {
            if (thumbnails.Fetch(path, kSide, out, &made) != 0 || made != OV_VERSION_MADE)
                state.SkipWithError("the version was not made");
        }
        g_ours = std::min(g_ours, Seconds(Clock::now() - start) / photos.size());
        next += photos.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(next));
}

void Vipsthumbnail_1024(benchmark::State& state) {
    const std::vector<std::string>& photos = Photos();
    std::size_t done = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        for (std::size_t i = 0; i < photos.size(); ++i) {
            if (!Run({"vipsthumbnail", photos[i], "-s", std::to_string(kSide), "-o",
                      VipsOutput(i)})) {
                state.SkipWithError("vipsthumbnail failed (is libvips-tools installed?)");
                return;
            }
        }
        g_vips = std::min(g_vips, Seconds(Clock::now() - start) / photos.size());
        done += photos.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(done));
}

// The luma of a picture, rows top first.
std::vector<float> Luma(const CPxImageData24& image) {
    std::vector<float> y(static_cast<std::size_t>(image.GetWidth()) * image.GetHeight());
    for (int r = 0; r < image.GetHeight(); ++r) {
        const unsigned char* p = image.GetScanLine(r);
        for (int x = 0; x < image.GetWidth(); ++x, p += 3)
            y[static_cast<std::size_t>(r) * image.GetWidth() + x] =
                0.114f * p[0] + 0.587f * p[1] + 0.299f * p[2];
    }
    return y;
}

// The mean structural similarity of two lumas over 8 x 8 windows placed every 4
// pixels, on the area both cover.
double Ssim(const CPxImageData24& a, const CPxImageData24& b) {
    const int w = std::min(a.GetWidth(), b.GetWidth());
    const int h = std::min(a.GetHeight(), b.GetHeight());
    const std::vector<float> la = Luma(a), lb = Luma(b);
    const double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
    double sum = 0;
    int windows = 0;
    for (int y0 = 0; y0 + 8 <= h; y0 += 4) {
        for (int x0 = 0; x0 + 8 <= w; x0 += 4) {
            double ma = 0, mb = 0, va = 0, vb = 0, cov = 0;
            for (int y = y0; y < y0 + 8; ++y) {
                for (int x = x0; x < x0 + 8; ++x) {
                    const double pa = la[static_cast<std::size_t>(y) * a.GetWidth() + x];
                    const double pb = lb[static_cast<std::size_t>(y) * b.GetWidth() + x];
                    ma += pa;
                    mb += pb;
                    va += pa * pa;
                    vb += pb * pb;
                    cov += pa * pb;
                }
            }
            ma /= 64;
            mb /= 64;
            va = va / 64 - ma * ma;
            vb = vb / 64 - mb * mb;
            cov = cov / 64 - ma * mb;
            sum +=
                ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
            ++windows;
        }
    }
    return windows > 0 ? sum / windows : 0;
}

// The lowest similarity of our 1024 versions to vipsthumbnail's; -1 when one is missing.
double LowestSsim(std::string& sizes) {
    COvThumbnails thumbnails((Work() + "/ours").c_str());
    double lowest = 1;
    for (std::size_t i = 0; i < Photos().size(); ++i) {
        Bytes bmp;
        CPxImageData24 ours, theirs;
        if (thumbnails.Fetch(Photos()[i], kSide, bmp) != 0)
            return -1;
        CQrMemoryReadStream versionStream(bmp.data(), bmp.size());
        if (ours.LoadImageA(&versionStream, nullptr, 0) != 0 ||
            theirs.LoadImageA(VipsOutput(i).c_str(), nullptr, 0) != 0)
            return -1;
        sizes += (sizes.empty() ? "" : ", ") + std::to_string(ours.GetWidth()) + "x" +
                 std::to_string(ours.GetHeight()) + " / " + std::to_string(theirs.GetWidth()) +
                 "x" + std::to_string(theirs.GetHeight());
        lowest = std::min(lowest, Ssim(ours, theirs));
    }
    return lowest;
}

// 10,000 small photos in 10 folders, three JPEG to one PNG, big enough to have a
// 128 version: the scan reads their headers, the render shows them.
const std::string& Folder() {
    static const std::string root = [] {
        const std::string dir = Work() + "/folder";
        std::vector<Bytes> jpegs, pngs;
        for (int i = 0; i < 12; ++i) {
            jpegs.push_back(MakePhoto(240, 160 + 4 * i, i));
            CPxImageData24 image;
            CQrMemoryReadStream s(jpegs.back().data(), jpegs.back().size());
            Bytes png;
            if (image.LoadImageA(&s, nullptr, 0) != 0 || PxEncodePng(image, png) != 0)
                std::exit(1);
            pngs.push_back(std::move(png));
        }
        ::mkdir(dir.c_str(), 0755);
        for (int i = 0; i < kFolderPhotos; ++i) {
            const std::string sub = dir + "/" + std::to_string(i / 1000);
            if (i % 1000 == 0)
                ::mkdir(sub.c_str(), 0755);
            char name[32];
            const bool png = i % 4 == 3;
            std::snprintf(name, sizeof name, "/photo %05d.%s", i, png ? "png" : "jpg");
            if (!OvWriteFile((sub + name).c_str(), png ? pngs[i % 12] : jpegs[i % 12]))
                std::exit(1);
        }
        return dir;
    }();
    return root;
}

void Ours_Scan10000(benchmark::State& state) {
    // Once before timing: the file system's caches are warm from then on.
    COvCollection warm;
    warm.Add(Folder().c_str());
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        COvCollection collection;
        collection.Add(Folder().c_str());
        g_scan = std::min(g_scan, Seconds(Clock::now() - start));
        if (collection.GetPictures().size() != kFolderPhotos)
            state.SkipWithError("the scan missed pictures");
    }
    state.SetItemsProcessed(state.iterations() * kFolderPhotos);
}

std::string RenderLog() {
    return Work() + "/render.txt";
}

// The render's last line about the pictures in view.
std::string PicturesInView() {
    std::ifstream in(RenderLog());
    std::string line, last;
    while (std::getline(in, line)) {
        if (line.rfind("loading:", 0) == 0)
            last = line;
    }
    return last;
}

void Program_Render10000(benchmark::State& state) {
    // The desktop's cache of this run, and every version made beforehand.
    const std::string cache = Work() + "/cache";
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    static const bool imported =
        Run({ORVANE_PROGRAM, "import", Folder(), "-o", Work() + "/scene.json", "--versions", "-q"});
    if (!imported) {
        state.SkipWithError("orvane import --versions failed");
        return;
    }
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (!Run({ORVANE_PROGRAM, "render", Folder(), "-o", Work() + "/wall.png"}, RenderLog()))
            state.SkipWithError("orvane render failed");
        g_render = std::min(g_render, Seconds(Clock::now() - start));
    }
}

void Print(const char* what, const char* value, const char* goal, bool met) {
    std::printf("%-52s %16s %12s %s\n", what, value, goal, met ? "met" : "NOT MET");
}

}  // namespace

BENCHMARK(Ours_Version1024)->Unit(benchmark::kMillisecond)->Repetitions(3)->UseRealTime();
BENCHMARK(Vipsthumbnail_1024)->Unit(benchmark::kMillisecond)->Repetitions(3)->UseRealTime();
BENCHMARK(Ours_Scan10000)->Unit(benchmark::kMillisecond)->Repetitions(3)->UseRealTime();
BENCHMARK(Program_Render10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Photos();
    Folder();
    benchmark::RunSpecifiedBenchmarks();

    std::printf("\n%-52s %16s %12s\n", "figure (fastest repetition)", "value", "goal");
    char value[64];
    if (std::isfinite(g_ours) && std::isfinite(g_vips)) {
        std::snprintf(value, sizeof value, "%.1f / %.1f", 1 / g_ours, 1 / g_vips);
        Print("1024 versions per second, ours / vipsthumbnail", value, ">= 1x", g_ours <= g_vips);
        std::string sizes;
        const double ssim = LowestSsim(sizes);
        std::snprintf(value, sizeof value, "%.4f", ssim);
        Print("SSIM (luma) of our 1024 versions to vipsthumbnail's", value, ">= 0.97",
              ssim >= 0.97);
        std::printf("  sizes, ours / vipsthumbnail: %s\n", sizes.c_str());
    }
    if (std::isfinite(g_scan)) {
        std::snprintf(value, sizeof value, "%.3f s", g_scan);
        Print("header scan of 10,000 files, warm", value, "< 2 s", g_scan < 2);
    }
    if (std::isfinite(g_render)) {
        std::snprintf(value, sizeof value, "%.3f s", g_render);
        Print("orvane render, 10,000 photos: start to written frame", value, "< 2 s", g_render < 2);
        std::printf("  %s\n", PicturesInView().c_str());
    }
    benchmark::Shutdown();
    return 0;
}
