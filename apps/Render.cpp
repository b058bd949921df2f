// orvane render: the scene on a headless window, written as PNG files once every
// picture in view has loaded.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "Commands.h"
#include "Stage.h"

namespace ovapp {

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// 1048576 bytes give 1.0.
double Megabytes(long long bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// "OUT.png" and 7 give "OUT-0007.png".
std::string FramePath(const std::string& output, int frame) {
    // A dot counts as an extension only after the last slash: "shots.d/frame" has none and gives
    // "shots.d/frame-0007.png".
    const std::size_t dot = output.rfind('.');
    const std::size_t slash = output.rfind('/');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    char number[16];
    // %04d pads to four digits but does not cut longer numbers: frame 12345 gives "-12345".
    std::snprintf(number, sizeof number, "-%04d", frame);
    return hasExtension ? output.substr(0, dot) + number + output.substr(dot)
                        : output + number + ".png";
}

// The farthest a frame may move the camera along one axis, in scene units.
constexpr double kMaxStep = 1e9;

// Three numbers, each within kMaxStep: "nan" and "inf" read as numbers too, and would
// take the camera where nothing can be seen.
bool ParseStep(const std::string& text, COv3DPoint& step) {
    char rest = 0;
    // The trailing %c catches leftover text: "1,2,3x" fills four fields and "1,2" fills two, and
    // both are refused.
    if (std::sscanf(text.c_str(), "%lf,%lf,%lf%c", &step.x, &step.y, &step.z, &rest) != 3)
        return false;
    for (double v : {step.x, step.y, step.z}) {
        // The comparison is negated so that NaN, for which every comparison is false, is rejected
        // along with values beyond the limit.
        if (!(std::fabs(v) <= kMaxStep))
            return false;
    }
    return true;
}

// Pumps the screens' timers until every picture in view shows the version chosen for
// it (or failed), at most until `deadline`. Prints progress unless quiet.
Loading WaitForPictures(Stage& stage, Clock::time_point deadline, bool quiet) {
    // lastPrint starts at the clock's epoch, so the first unfinished check prints at once and
    // later ones at most every half second.
    Clock::time_point lastPrint{};
    Loading shown;
    while (true) {
        const Loading now = stage.CheckLoading();
        const bool done = now.Done();
        const bool changed = now.loaded != shown.loaded || now.inView != shown.inView;
        // Once loading is done, a line is printed only if the counts differ from the last line, so
        // a finished state is not repeated.
        if (!quiet &&
            (done ? changed : Clock::now() - lastPrint > std::chrono::milliseconds(500))) {
            std::printf("loading: %d of %d pictures in view, %.1f MB cached for them\n", now.loaded,
                        now.inView, Megabytes(now.bytes));
            lastPrint = Clock::now();
            shown = now;
        }
        // The deadline is checked after the state is read and printed, so the state returned is
        // the latest one even on timeout.
        if (done || Clock::now() >= deadline)
            return now;
        // Between checks the library's messages are pumped so its timers can go on loading.
        OvPumpMessages(20);
    }
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // With an even count the upper of the two middle values is taken: {3, 5, 8, 9} gives 8; no
    // values give 0.
    return values[values.size() / 2];
}

std::string Hex(const CPxRGB& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r & 0xFF, c.g & 0xFF, c.b & 0xFF);
    return text;
}

nlohmann::json Layout(Stage& stage) {
    nlohmann::json objects = nlohmann::json::array();
    COvScreen& screen = stage.Screen();
    // Each displayed object is written with its box in window pixels (x, y, width, height);
    // objects whose details cannot be got, that have no spec, are lines or are hidden are skipped.
    for (int i = 0; i < screen.GetDisplayedObjectCount(); ++i) {
        COvObject* object = nullptr;
        CPx2DPoint pos{};
        COvSize size{};
        const ObjectSpec* spec = nullptr;
        if (screen.GetDisplayedObject(i, object, &pos, &size) != 0 ||
            (spec = Stage::SpecOf(object)) == nullptr || spec->kind == ObjectSpec::LINE ||
            !object->IsVisible())
            continue;
        nlohmann::json entry = {{"id", spec->id},
                                {"type", spec->kind == ObjectSpec::PICTURE ? "picture" : "text"},
                                {"box", {pos.x, pos.y, size.width, size.height}}};
        if (spec->kind == ObjectSpec::TEXT) {
            entry["color"] = Hex(spec->textStyle.color);
            entry["background"] = Hex(spec->textStyle.background);
        }
        // version is the name of the image data the object shows now, and is omitted when it shows
        // none.
        if (const COvImageInfo* version =
                static_cast<COvImageObject*>(object)->GetNowImageData().m_pImageInfo)
            entry["version"] = static_cast<const char*>(version->m_Info.m_strName);
        objects.push_back(entry);
    }
    // Lines keep their projected end points in their virtual objects.
    const CPtrList* virtuals = stage.Camera().GetVirtualObject();
    // Lines are taken from the camera's virtual objects rather than the displayed list, and only
    // shown ones are written, with their projected ends and width.
    for (POSITION pos = virtuals->GetHeadPosition(); pos != nullptr;) {
        auto* line = static_cast<COvVirtualObject*>(virtuals->GetNext(pos));
        const ObjectSpec* spec = Stage::SpecOf(line->GetObject());
        if (spec == nullptr || spec->kind != ObjectSpec::LINE || !line->IsShown())
            continue;
        CPx2DPoint start{}, end{};
        auto* projected = static_cast<COvVirtualLineObject*>(line);
        projected->GetPointVirtual(start, end);
        objects.push_back({{"id", spec->id},
                           {"type", "line"},
                           {"start", {start.x, start.y}},
                           {"end", {end.x, end.y}},
                           {"width", projected->GetLineWidthVirtual()},
                           {"color", Hex(spec->lineStyle.color)}});
    }
    return objects;
}

}  // namespace

int RunRender(const SceneOptions& options, const RenderOptions& render) {
    COv3DPoint step{};
    // The step is checked first, so a bad value fails as a usage error before the scene is read.
    if (!ParseStep(render.step, step)) {
        std::cerr
            << "orvane: --step: expected three numbers from -1e9 to 1e9 as 200,0,120, found \""
            << render.step << "\"\n";
        return kExitUsage;
    }
    const Clock::time_point start = Clock::now();
    SceneSpec scene;
    const CameraSpec* camera = nullptr;
    const int prepared = PrepareScene(options, scene, camera);
    if (prepared != kExitOk)
        return prepared;

    COvMemoryWindow window(scene.width, scene.height);
    Stage stage;
    // Build reports failure through a non-empty message.
    const std::string failure = stage.Build(scene, *camera, &window, options.log);
    if (!failure.empty()) {
        std::cerr << "orvane: " << failure << "\n";
        return kExitFailure;
    }

    // A frames value of 0 or less still draws one frame, written at the output path itself.
    const int frames = std::max(render.frames, 1);
    std::vector<double> frameTimes;
    int incomplete = 0;
    // The first frame uses the camera as prepared; each later frame moves by the step, pans, and
    // updates the scene before waiting.
    stage.Scene().Update();
    for (int frame = 1; frame <= frames; ++frame) {
        if (frame > 1) {
            stage.Camera().Move(step);
            if (render.pan != 0)
                stage.Camera().Pan(render.pan);
            stage.Scene().Update();
        }
        // The deadline is set anew for each frame, so every frame gets the full timeout; the
        // seconds are converted to the clock's own ticks.
        const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(render.timeout));
        const Loading loading = WaitForPictures(stage, deadline, options.quiet);
        if (!loading.Done()) {
            std::cerr << "orvane: only " << loading.loaded << " of " << loading.inView
                      << " pictures in view had loaded after " << render.timeout << " s\n";
            // A frame can count twice, once for timing out and once for failed pictures; only
            // whether the total is above zero matters.
            ++incomplete;
        }
        for (const std::string& name : loading.failedNames)
            std::cerr << "orvane: cannot load the picture " << name << "\n";
        incomplete += loading.failed > 0 ? 1 : 0;
        // The frame that is written: drawn once more with everything in memory.
        const Clock::time_point drawStart = Clock::now();
        stage.Screen().Update();
        // Only the redraw after loading is timed, in milliseconds.
        frameTimes.push_back(Seconds(Clock::now() - drawStart) * 1000.0);

        const std::string path =
            render.frames > 0 ? FramePath(render.output, frame) : render.output;
        const int saved = window.SavePng(path.c_str());
        // A failed save ends the render at once, leaving the frames already written in place.
        if (saved != 0) {
            std::cerr << "orvane: cannot write " << path << " (" << saved << ")\n";
            return kExitFailure;
        }
        if (!options.quiet && render.frames > 0)
            std::printf("wrote %s\n", path.c_str());
    }

    // The layout describes the stage as it stands after the last frame.
    if (!render.layout.empty()) {
        std::ofstream out(render.layout);
        // A file name that is not UTF-8 is shown with replacement characters.
        out << Layout(stage).dump(1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        if (!out.flush()) {
            std::cerr << "orvane: cannot write " << render.layout << "\n";
            return kExitFailure;
        }
    }
    if (!options.quiet) {
        const CacheFigures cache = stage.CheckCache();
        if (render.frames == 0)
            std::printf("wrote %s (%dx%d) in %.2f s\n", render.output.c_str(), scene.width,
                        scene.height, Seconds(Clock::now() - start));
        else
            std::printf("wrote %d frames in %.2f s\n", frames, Seconds(Clock::now() - start));
        std::printf("frame time with every picture loaded: median %.1f ms, last %.1f ms\n",
                    Median(frameTimes), frameTimes.back());
        std::printf("cache: %d picture versions, %.1f MB in memory (budget %u MB)\n",
                    cache.versions, Megabytes(cache.bytes), scene.budgetMB);
        const COvThumbnails& thumbnails = stage.Versions().GetThumbnails();
        // The version summary appears only when the thumbnail store made, reused or failed
        // something.
        if (thumbnails.GetMade() + thumbnails.GetReused() + thumbnails.GetFailed() > 0)
            std::printf("%s\n", VersionSummary(thumbnails).c_str());
        std::printf("peak memory: %.1f MB\n", PeakMegabytes());
    }
    // Any frame that timed out or had a picture fail gives kExitIncomplete, even though every file
    // was written.
    return incomplete > 0 ? kExitIncomplete : kExitOk;
}

}  // namespace ovapp
