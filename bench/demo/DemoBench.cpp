// The built-in demo scene on a full-HD screen with every picture loaded: the screen's
// canvas update, beside the same frame drawn with cairo in the same run from the same
// decoded pictures (the same sprites in the same boxes with bilinear filtering, the same
// lines, arrow heads and frames, over the same background). And the same scene at
// 3840 x 2160 drawn by one and by two draw threads of the screen.
//
// Then a wall of 500 pictures (25 x 20, versions of 64, 256 and 1024 pixels, no labels)
// with its arrows, seen whole from the front at 1920 x 1080 and 3840 x 2160: the screen
// with one and with two draw threads beside cairo drawing the same frame, all in wall
// time; still (each picture drawn at the size of the frame before) and moving.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "DemoScene.h"
#include "SceneFile.h"
#include "Stage.h"
#include "bench/imaging/BenchCairo.h"
#include "bench/imaging/BenchRatios.h"
#include "viewing/OvArrowHead.h"

namespace {

using ovapp::ObjectSpec;
using ovapp::Stage;

constexpr int kWidth = 1920, kHeight = 1080;

// The demo scene on a memory window (full HD unless told), every picture in view
// loaded, shown on a plain library screen of its own, as a client shows it.
struct Demo {
    ovapp::SceneSpec scene;
    COvMemoryWindow window;
    Stage stage;
    COvScreen screen;
    std::string failure;

    // The scene file `path` (the demo when empty) through its camera `camera`.
    explicit Demo(int width = kWidth, int height = kHeight, std::string path = "",
                  std::size_t camera = 0)
        : window(width, height) {
        bool made = false;
        if (path.empty())
            failure = ovapp::EnsureDemo("", path, made);
        if (!failure.empty())
            return;
        scene = ovapp::LoadSceneFile(path);
        scene.width = width;
        scene.height = height;
        if (camera >= scene.cameras.size()) {
            failure = "the scene has no such camera";
            return;
        }
        failure = stage.Build(scene, scene.cameras[camera], &window, "");
        if (!failure.empty())
            return;
        stage.Scene().Update();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!stage.CheckLoading().Done() && std::chrono::steady_clock::now() < end)
            OvPumpMessages(20);
        if (!stage.CheckLoading().Done()) {
            failure = "the pictures did not load";
            return;
        }
        const char* picture =
            scene.backgroundPicture.empty() ? nullptr : scene.backgroundPicture.c_str();
        screen.Init(&stage.Control(), &window, scene.background, picture,
                    static_cast<int>(scene.placement), 0);
        screen.SetReadLevel(scene.loadingThreads);
        Show(screen);
        if (screen.GetUpdateInterval() != OV_SCREEN_SLOW_PERIOD)
            failure = "the plain screen still waits for pictures";
    }
    ~Demo() { screen.Exit(); }

    // Moves the camera onto `on` (off the other screen) and draws the frame once.
    void Show(COvScreen& on) {
        on.AddCamera(&stage.Camera());
        on.Update();
    }
};

Demo& TheDemo() {
    static Demo demo;
    return demo;
}

void CanvasUpdates(benchmark::State& state, COvScreen& screen) {
    Demo& demo = TheDemo();
    if (!demo.failure.empty()) {
        state.SkipWithError(demo.failure.c_str());
        return;
    }
    demo.Show(screen);
    for (auto _ : state) {
        screen.UpdateCanvas();
        benchmark::ClobberMemory();
    }
}

void Ours_CanvasUpdate(benchmark::State& state) {
    CanvasUpdates(state, TheDemo().screen);
}

Demo& TheDemo4K() {
    static Demo demo(3840, 2160);
    return demo;
}

// Canvas updates of `demo` by `threads` draw threads (at most the machine's cores). When
// `moving`, the camera moves back and forth along its view before each, a twentieth of
// its way to the wall, so that every picture changes size and no frame repeats the
// last: the camera update and the canvas update of a frame in flight.
void DrawFrames(benchmark::State& state, Demo& demo, int threads, bool moving) {
    if (!demo.failure.empty()) {
        state.SkipWithError(demo.failure.c_str());
        return;
    }
    demo.screen.SetDrawThreads(threads);
    demo.Show(demo.screen);
    COvCamera& camera = demo.stage.Camera();
    const COv3DPoint home = camera.GetPos();
    double step = moving ? (demo.scene.objects.front().position.z - home.z) / 20 : 0;
    for (auto _ : state) {
        if (moving) {
            camera.Move(COv3DPoint{0, 0, step});
            step = -step;
            camera.Update();
        }
        demo.screen.UpdateCanvas();
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = demo.screen.GetDrawThreads();
    state.counters["objects"] = demo.screen.GetDisplayedObjectCount();
    demo.screen.SetDrawThreads(1);
    if (moving) {
        camera.SetPos(home);
        camera.Update();
    }
}

// The 4K frame drawn by state.range(0) draw threads.
void Ours_4K_DrawThreads(benchmark::State& state) {
    DrawFrames(state, TheDemo4K(), static_cast<int>(state.range(0)), false);
}

// What cairo draws, farthest first as the screen does.
struct Sprite {
    cairo_surface_t* picture = nullptr;  // null for a line
    int x, y, width, height, frame;
    CPxRGB frameColor;
    CPx2DPoint start, end;
    int lineWidth;
    CPxRGB lineColor;
    bool startArrow, endArrow;
};

// The screen's displayed list, with each image's current datum copied for cairo.
std::vector<Sprite> Sprites(Demo& demo) {
    std::map<const COvObject*, COvVirtualObject*> virtuals;
    const CPtrList* list = demo.stage.Camera().GetVirtualObject();
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        auto* v = static_cast<COvVirtualObject*>(list->GetNext(pos));
        virtuals[v->GetObject()] = v;
    }
    std::vector<Sprite> sprites;
    COvScreen& screen = demo.screen;
    for (int i = 0; i < screen.GetDisplayedObjectCount(); ++i) {
        COvObject* object = nullptr;
        CPx2DPoint topLeft{};
        COvSize size{};
        screen.GetDisplayedObject(i, object, &topLeft, &size);
        const ObjectSpec* spec = Stage::SpecOf(object);
        COvVirtualObject* v = virtuals[object];
        if (spec == nullptr || v == nullptr || !object->IsVisible())
            continue;
        Sprite s{};
        if (spec->kind == ObjectSpec::LINE) {
            auto* line = static_cast<COvVirtualLineObject*>(v);
            line->GetPointVirtual(s.start, s.end);
            s.lineWidth = line->GetLineWidthVirtual();
            s.lineColor = spec->lineStyle.color;
            s.startArrow = spec->lineStyle.startArrow;
            s.endArrow = spec->lineStyle.endArrow;
        } else {
            COvImageInfo* version =
                static_cast<COvImageObject*>(object)->GetNowImageData().m_pImageInfo;
            COvMemData* data = nullptr;
            if (version == nullptr ||
                demo.stage.Control().GetData(&data, &version->m_Info, nullptr) != 0)
                continue;
            s.picture = CairoCopy(*static_cast<CPxImageData24*>(data->m_pData));
            demo.stage.Control().UnLockData(data);
            s.x = topLeft.x;
            s.y = topLeft.y;
            s.width = size.width;
            s.height = size.height;
            s.frame = v->GetFrameSize();
            s.frameColor = object->GetFrame().m_Color;
        }
        sprites.push_back(s);
    }
    return sprites;
}

void DrawSprite(cairo_t* cr, const Sprite& s) {
    if (s.picture == nullptr) {
        SetColor(cr, s.lineColor);
        cairo_set_line_width(cr, s.lineWidth);
        cairo_move_to(cr, s.start.x + 0.5, s.start.y + 0.5);
        cairo_line_to(cr, s.end.x + 0.5, s.end.y + 0.5);
        cairo_stroke(cr);
        CPx2DPoint head[3];
        for (int end = 0; end < 2; ++end) {
            const bool wanted = end == 0 ? s.startArrow : s.endArrow;
            if (!wanted || !ov::ArrowHead(end == 0 ? s.start : s.end, end == 0 ? s.end : s.start,
                                          s.lineWidth, head))
                continue;
            cairo_move_to(cr, head[0].x + 0.5, head[0].y + 0.5);
            cairo_line_to(cr, head[1].x + 0.5, head[1].y + 0.5);
            cairo_line_to(cr, head[2].x + 0.5, head[2].y + 0.5);
            cairo_close_path(cr);
            cairo_fill(cr);
        }
        return;
    }
    DrawFramedPicture(cr, s.picture, s.x, s.y, s.width, s.height, s.frame, s.frameColor);
}

void CairoFrames(benchmark::State& state, Demo& demo) {
    if (!demo.failure.empty()) {
        state.SkipWithError(demo.failure.c_str());
        return;
    }
    demo.Show(demo.screen);
    const std::vector<Sprite> sprites = Sprites(demo);
    cairo_surface_t* target =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, demo.scene.width, demo.scene.height);
    cairo_t* cr = cairo_create(target);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    for (auto _ : state) {
        SetColor(cr, demo.scene.background);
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
    for (const Sprite& s : sprites) {
        if (s.picture != nullptr)
            cairo_surface_destroy(s.picture);
    }
}

void Cairo_SameFrame(benchmark::State& state) {
    CairoFrames(state, TheDemo());
}

// The 500-picture wall, written once into the cache folder beside the demo, at full HD
// (`size` 0) or 4K (1), through its front camera.
Demo& TheWall(int size) {
    static std::unique_ptr<Demo> walls[2];
    if (!walls[size]) {
        const std::string folder = ovapp::DemoCacheDir("") + "/wall-500";
        ovapp::WallOptions options;
        options.columns = 25;
        options.rows = 20;
        options.labels = false;
        options.budgetMB = 1024;
        std::string failure;
        if (!std::filesystem::exists(folder + "/scene.json"))
            failure = ovapp::WriteWall(folder, options);
        const int scale = size + 1;
        walls[size] =
            std::make_unique<Demo>(kWidth * scale, kHeight * scale, folder + "/scene.json", 1);
        if (!failure.empty())
            walls[size]->failure = failure;
    }
    return *walls[size];
}

// The wall at state.range(0) (0 full HD, 1 4K) drawn by state.range(1) draw threads.
void Ours_Wall500(benchmark::State& state) {
    DrawFrames(state, TheWall(static_cast<int>(state.range(0))), static_cast<int>(state.range(1)),
               false);
}

// The same with the camera moving.
void Ours_Wall500Moving(benchmark::State& state) {
    DrawFrames(state, TheWall(static_cast<int>(state.range(0))), static_cast<int>(state.range(1)),
               true);
}

void Cairo_Wall500(benchmark::State& state) {
    CairoFrames(state, TheWall(static_cast<int>(state.range(0))));
}

}  // namespace

BENCHMARK(Ours_CanvasUpdate)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(Cairo_SameFrame)->Unit(benchmark::kMillisecond)->Repetitions(5);
// In wall time: the work of the draw threads is the point.
BENCHMARK(Ours_4K_DrawThreads)
    ->Arg(1)
    ->Arg(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);

BENCHMARK(Ours_Wall500)
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);
BENCHMARK(Ours_Wall500Moving)
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);
BENCHMARK(Cairo_Wall500)
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);

int main(int argc, char** argv) {
    // Ours may take at most 0.75 of cairo's time: cairo / ours >= 1 / 0.75. Two draw
    // threads at most 0.6 of one thread's time: one / two >= 1 / 0.6.
    return RunInterleavedWithRatios(
        argc, argv,
        {{"demo frame: canvas update vs cairo", "Ours_CanvasUpdate", "Cairo_SameFrame", 1.0 / 0.75},
         {"4K demo frame: two draw threads vs one", "Ours_4K_DrawThreads/2",
          "Ours_4K_DrawThreads/1", 1.0 / 0.6},
         // The 500-picture wall: with two draw threads at most 0.6 of cairo's time at
         // full HD and 0.5 at 4K; one thread shown beside them.
         {"500-picture wall, full HD: one draw thread vs cairo", "Ours_Wall500/0/1",
          "Cairo_Wall500/0", 1.0 / 0.6},
         {"500-picture wall, full HD: two draw threads vs cairo", "Ours_Wall500/0/2",
          "Cairo_Wall500/0", 1.0 / 0.6},
         {"500-picture wall, 4K: one draw thread vs cairo", "Ours_Wall500/1/1", "Cairo_Wall500/1",
          1.0 / 0.5},
         {"500-picture wall, 4K: two draw threads vs cairo", "Ours_Wall500/1/2", "Cairo_Wall500/1",
          1.0 / 0.5},
         // The same moving: every picture shrunk anew in every frame.
         {"500-picture wall moving, full HD: one thread vs cairo", "Ours_Wall500Moving/0/1",
          "Cairo_Wall500/0", 1.0 / 0.6},
         {"500-picture wall moving, full HD: two threads vs cairo", "Ours_Wall500Moving/0/2",
          "Cairo_Wall500/0", 1.0 / 0.6},
         {"500-picture wall moving, 4K: one thread vs cairo", "Ours_Wall500Moving/1/1",
          "Cairo_Wall500/1", 1.0 / 0.5},
         {"500-picture wall moving, 4K: two threads vs cairo", "Ours_Wall500Moving/1/2",
          "Cairo_Wall500/1", 1.0 / 0.5}});
}
