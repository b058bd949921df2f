// A whole collection seen from afar: the program's generated wall of 100 x 100
// pictures with their 10,000 labels, each picture with one 64-pixel version (or one
// 256-pixel version), all in view on a full-HD screen and all loaded, so that a frame
// costs what each object costs beyond its few pixels (culling, projection, preparing,
// locking data, frames, labels, sorting). The screen's canvas update with one and with
// two draw threads, beside cairo drawing the same boxes in the same run: the same
// decoded pictures and label bitmaps scaled into the same rectangles with bilinear
// filtering, the same frames. Still frames, and frames of a camera moving back and forth
// along its view (every picture at a new size in every frame, the camera's update
// included).
//
// Counters: allocs_per_frame counts every heap allocation (operator new and malloc)
// made during the updates; bytes_per_picture is the memory the wall took per picture
// and its label beyond the pixels of their loaded versions (objects, their projections,
// the data layer's records and the screen's lists).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "DemoScene.h"
#include "SceneFile.h"
#include "Stage.h"
#include "bench/imaging/BenchCairo.h"
#include "bench/imaging/BenchRatios.h"

// Every allocation of the process, counted: the library's C++ and whatever C it calls.
namespace {
std::atomic<long long> g_allocations{0};
}  // namespace

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);

void* malloc(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}
}

namespace {

using ovapp::ObjectSpec;
using ovapp::Stage;

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kColumns = 100, kRows = 100;

long long BytesInUse() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long long>(m.uordblks + m.hblkhd);
}

// One picture or label as cairo draws it, farthest first as the screen does.
struct Sprite {
    cairo_surface_t* picture;
    COvMemData* data;  // locked while the wall lives
    int x, y, width, height, frame;
    CPxRGB frameColor;
};

// The screen's displayed list, with each object's current datum copied for cairo.
std::vector<Sprite> Sprites(Stage& stage, COvScreen& screen) {
    std::map<const COvObject*, COvVirtualObject*> virtuals;
    const CPtrList* list = stage.Camera().GetVirtualObject();
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        auto* v = static_cast<COvVirtualObject*>(list->GetNext(pos));
        virtuals[v->GetObject()] = v;
    }
    std::vector<Sprite> sprites;
    for (int i = 0; i < screen.GetDisplayedObjectCount(); ++i) {
        COvObject* object = nullptr;
        CPx2DPoint topLeft{};
        COvSize size{};
        screen.GetDisplayedObject(i, object, &topLeft, &size);
        COvVirtualObject* v = virtuals[object];
        if (Stage::SpecOf(object) == nullptr || v == nullptr || !object->IsVisible())
            continue;
        COvImageInfo* version =
            static_cast<COvImageObject*>(object)->GetNowImageData().m_pImageInfo;
        COvMemData* data = nullptr;
        if (version == nullptr || stage.Control().GetData(&data, &version->m_Info, nullptr) != 0)
            continue;
        sprites.push_back(Sprite{CairoCopy(*static_cast<CPxImageData24*>(data->m_pData)), data,
                                 topLeft.x, topLeft.y, size.width, size.height, v->GetFrameSize(),
                                 object->GetFrame().m_Color});
    }
    return sprites;
}

// The wall, made once into the demo's cache folder, built on a memory window and
// loaded, shown on a plain screen of its own as a client shows it.
struct Wall {
    ovapp::SceneSpec scene;
    COvMemoryWindow window;
    Stage stage;
    COvScreen screen;
    std::string failure;
    int pictures = 0;
    double bytesPerPicture = 0;
    double objectBytes = 0;  // of those, the scene objects alone, before any loading
    // What the screen shows, for the peers.
    std::vector<Sprite> sprites;

    explicit Wall(int version) : window(kWidth, kHeight) {
        failure = Make(version);
        if (!failure.empty())
            return;
        const long long before = BytesInUse();
        // Back from the wall's centre until its 44,000 units of height (pictures and
        // labels) fill the 1080 rows: pictures about 9 pixels wide, labels 1 high.
        ovapp::CameraSpec camera = *ovapp::FindCamera(scene, "front");
        camera.position = OV_3DPOINT(camera.position.x, 0, 2400 - 81500);
        camera.focus = 2000;
        failure = stage.Build(scene, camera, &window, "");
        if (!failure.empty())
            return;
        const long long built = BytesInUse();
        stage.Scene().Update();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        while (!stage.CheckLoading().Done() && std::chrono::steady_clock::now() < end)
            OvPumpMessages(20);
        const ovapp::Loading loading = stage.CheckLoading();
        if (!loading.Done() || loading.failed != 0 || loading.inView < 2 * kColumns * kRows) {
            failure = "the wall did not load whole: " + std::to_string(loading.loaded) + " of " +
                      std::to_string(loading.inView) + " loaded, " +
                      std::to_string(loading.failed) + " failed";
            return;
        }
        // The program's screen goes; ours, of the same size, shows the wall. The
        // buffers of one screen (canvas, depth, background) are no cost of the objects.
        stage.Screen().Exit();
        const long long bare = BytesInUse();
        screen.Init(&stage.Control(), &window, scene.background, nullptr, 0, 0);
        const long long buffers = BytesInUse() - bare;
        screen.SetReadLevel(scene.loadingThreads);
        screen.AddCamera(&stage.Camera());
        screen.Update();
        pictures = kColumns * kRows;
        objectBytes = static_cast<double>(built - before - buffers) / pictures;
        bytesPerPicture =
            static_cast<double>(BytesInUse() - before - loading.bytes - buffers) / pictures;
        if (screen.GetUpdateInterval() != OV_SCREEN_SLOW_PERIOD)
            failure = "the plain screen still waits for pictures";
        sprites = Sprites(stage, screen);
    }
    ~Wall() {
        for (const Sprite& s : sprites) {
            cairo_surface_destroy(s.picture);
            stage.Control().UnLockData(s.data);
        }
        screen.Exit();
    }

    std::string Make(int version) {
        const std::string folder =
            ovapp::DemoCacheDir("") + "/bench-wall-100x100-" + std::to_string(version);
        const std::string path = folder + "/scene.json";
        if (!std::filesystem::exists(path)) {
            ovapp::WallOptions options;
            options.columns = kColumns;
            options.rows = kRows;
            options.widths = {version};
            options.arrows = false;
            options.budgetMB = 0;  // no limit: the whole wall stays loaded
            const std::string made = ovapp::WriteWall(folder, options);
            if (!made.empty())
                return made;
        }
        scene = ovapp::LoadSceneFile(path);
        scene.width = kWidth;
        scene.height = kHeight;
        scene.loadingThreads = 2;
        return "";
    }
};

// The wall whose pictures have one version of `version` pixels (64 or 256).
Wall& TheWall(int version) {
    static std::map<int, std::unique_ptr<Wall>> walls;
    std::unique_ptr<Wall>& wall = walls[version];
    if (!wall)
        wall = std::make_unique<Wall>(version);
    return *wall;
}

// The canvas update of the wall of state.range(0)-pixel versions by state.range(1)
// draw threads, in wall time; still, or with the camera moving when state.range(2).
void Updates(benchmark::State& state, bool moving) {
    Wall& wall = TheWall(static_cast<int>(state.range(0)));
    if (!wall.failure.empty()) {
        state.SkipWithError(wall.failure.c_str());
        return;
    }
    wall.screen.SetDrawThreads(static_cast<int>(state.range(1)));
    COvCamera& camera = wall.stage.Camera();
    const COv3DPoint home = camera.GetPos();
    // A twentieth of the way to the wall: every picture changes size.
    double step = (wall.scene.objects.front().position.z - home.z) / 20;
    // A still frame is the third at its size: the second made the pictures' copies.
    for (int i = 0; i < 3; ++i)
        wall.screen.UpdateCanvas();
    const long long before = g_allocations.load();
    for (auto _ : state) {
        if (moving) {
            camera.Move(COv3DPoint{0, 0, step});
            step = -step;
            camera.Update();
        }
        wall.screen.UpdateCanvas();
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_frame"] = static_cast<double>(g_allocations.load() - before) /
                                         static_cast<double>(state.iterations());
    state.counters["threads"] = wall.screen.GetDrawThreads();
    state.counters["shown"] = wall.screen.GetDisplayedObjectCount();
    state.counters["bytes_per_picture"] = wall.bytesPerPicture;
    state.counters["object_bytes"] = wall.objectBytes;
    wall.screen.SetDrawThreads(1);
    camera.SetPos(home);
    camera.Update();
}

void Ours_WallUpdate(benchmark::State& state) {
    Updates(state, false);
}

void Ours_WallMoving(benchmark::State& state) {
    Updates(state, true);
}

void DrawSprite(cairo_t* cr, const Sprite& s) {
    DrawFramedPicture(cr, s.picture, s.x, s.y, s.width, s.height, s.frame, s.frameColor);
}

void Cairo_SameBoxes(benchmark::State& state) {
    Wall& wall = TheWall(static_cast<int>(state.range(0)));
    if (!wall.failure.empty()) {
        state.SkipWithError(wall.failure.c_str());
        return;
    }
    const std::vector<Sprite>& sprites = wall.sprites;
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(target);
    for (auto _ : state) {
        SetColor(cr, wall.scene.background);
        cairo_paint(cr);
        for (const Sprite& s : sprites)
            DrawSprite(cr, s);
        cairo_surface_flush(target);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
        benchmark::ClobberMemory();
    }
    state.counters["sprites"] = static_cast<double>(sprites.size());
    cairo_destroy(cr);
    cairo_surface_destroy(target);
}

// Our canvas drawing the same pictures into the same boxes with the same frames over a
// copied background, and nothing else: the update's pixels alone. What the update
// takes beyond this is what its objects cost.
void Pixels_SameBoxes(benchmark::State& state) {
    Wall& wall = TheWall(static_cast<int>(state.range(0)));
    if (!wall.failure.empty()) {
        state.SkipWithError(wall.failure.c_str());
        return;
    }
    CPxImageData24 background, target;
    background.NewImage(kWidth, kHeight);
    target.NewImage(kWidth, kHeight);
    CPxCanvas24 canvas(&target);
    const std::size_t bytes =
        static_cast<std::size_t>(background.GetLineBytes()) * static_cast<std::size_t>(kHeight);
    const long long before = g_allocations.load();
    for (auto _ : state) {
        std::memcpy(target.GetScanLine(kHeight - 1), background.GetScanLine(kHeight - 1), bytes);
        for (const Sprite& s : wall.sprites) {
            canvas.DrawImage(static_cast<CPxImageData24*>(s.data->m_pData), s.x, s.y, s.width,
                             s.height);
            if (s.frame > 0)
                canvas.DrawFrame(s.x, s.y, s.x + s.width, s.y + s.height, s.frame, s.frameColor);
        }
        benchmark::DoNotOptimize(target.GetScanLine(0));
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_frame"] = static_cast<double>(g_allocations.load() - before) /
                                         static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(Ours_WallUpdate)
    ->ArgsProduct({{64, 256}, {1, 2}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);
BENCHMARK(Ours_WallMoving)
    ->ArgsProduct({{64, 256}, {1, 2}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);
BENCHMARK(Pixels_SameBoxes)
    ->Arg(64)
    ->Arg(256)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);
BENCHMARK(Cairo_SameBoxes)
    ->Arg(64)
    ->Arg(256)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);

int main(int argc, char** argv) {
    // The wall's update under 16 ms with two draw threads (60 frames a second); the wall
    // of 256-pixel versions at most 0.6 of cairo's time.
    return RunInterleavedWithRatios(
        argc, argv,
        {{"wall of 64s: 1 draw thread vs cairo", "Ours_WallUpdate/64/1", "Cairo_SameBoxes/64", 1.0},
         {"wall of 64s: 2 draw threads vs cairo", "Ours_WallUpdate/64/2", "Cairo_SameBoxes/64",
          1.0},
         {"wall of 256s: 1 draw thread vs cairo", "Ours_WallUpdate/256/1", "Cairo_SameBoxes/256",
          1.0 / 0.6},
         {"wall of 256s: 2 draw threads vs cairo", "Ours_WallUpdate/256/2", "Cairo_SameBoxes/256",
          1.0 / 0.6},
         {"wall of 64s moving: 2 draw threads vs cairo", "Ours_WallMoving/64/2",
          "Cairo_SameBoxes/64", 1.0},
         {"wall of 256s moving: 2 draw threads vs cairo", "Ours_WallMoving/256/2",
          "Cairo_SameBoxes/256", 1.0 / 0.6}});
}
