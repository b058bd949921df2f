// orvane: renders a scene file, folders of photos or the built-in demo scene to PNG
// files without a display, shows them in a window to explore, writes a collection of
// photos as a scene file, or writes a wall scene of generated pictures to start a scene
// of your own from.
#include <Orvane.h>
#include <sys/resource.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "Commands.h"
#include "DemoScene.h"

namespace ovapp {

// ru_maxrss is read as kilobytes, so 204800 gives 200.0; usage starts zeroed, so if getrusage
// fails the result is 0.
double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

namespace {

// The trailing %c makes any extra character break the count of 3: "1280x720" passes, "1280x720p"
// gives 4, and "1280 720" sets x to a space; both are rejected. width and height are written even
// on rejection, but PrepareScene then exits.
bool ParseSize(const std::string& text, int& width, int& height) {
    char x = 0;
    char rest = 0;
    return std::sscanf(text.c_str(), "%d%c%d%c", &width, &x, &height, &rest) == 3 &&
           (x == 'x' || x == 'X') && width >= 1 && height >= 1 && width <= kMaxScreenSide &&
           height <= kMaxScreenSide;
}

// A number from min to max. CLI11's own range lets "nan" through, since every
// comparison with it is false, and "inf" reads as a number too.
CLI::Validator FiniteRange(double min, double max) {
    // The bounds are formatted once for both the error and the help text: 0 and 86400 give "0 to
    // 86400".
    std::ostringstream range;
    range << min << " to " << max;
    const std::string text = range.str();
    return CLI::Validator(
        [min, max, text](std::string& input) {
            char* end = nullptr;
            const double value = std::strtod(input.c_str(), &end);
            // The whole input must be consumed: "12s" stops at 's' and is rejected, as is an empty
            // string; "nan" parses but fails both comparisons, and "inf" exceeds max.
            const bool number = !input.empty() && end == input.c_str() + input.size();
            // An empty string tells CLI11 the value passed; any other string is the error it
            // shows.
            return number && value >= min && value <= max
                       ? std::string()
                       : "expected a number from " + text + ", found \"" + input + "\"";
        },
        "NUMBER in " + text);
}

const std::vector<std::string> kLayouts = {"wall", "ring", "timeline"};
const std::vector<std::string> kLabels = {"name", "date"};

// How pictures are placed: `names` is "--layout,--arrange" or "--arrange".
void AddCollectionOptions(CLI::App& command, const std::string& names, CollectionOptions& options) {
    // names may hold comma-separated aliases; IsMember limits the value to kLayouts, and
    // capture_default_str shows the current layout in the help.
    command.add_option(names, options.layout, "Pictures in rows, on a ring around, or by date")
        ->check(CLI::IsMember(kLayouts))
        ->capture_default_str();
    command.add_option("--labels", options.labels, "A label under each picture: name or date")
        ->check(CLI::IsMember(kLabels));
}

// Render and view both bind these options to the same SceneOptions; only one subcommand is parsed,
// so they never both fill it.
void AddSceneOptions(CLI::App& command, SceneOptions& options) {
    command.add_option("paths", options.paths,
                       "A scene file (JSON), or folders and picture files to show as a "
                       "collection; without any, the built-in demo scene");
    command.add_option("--camera", options.camera, "Camera of the scene: its id or index");
    command.add_option("--size", options.size, "Window size in pixels, as 1280x720");
    // This ceiling keeps budgetMB << 20 in Stage::Build within a signed 32-bit int.
    command.add_option("--budget", options.budgetMB, "Picture cache budget in MB (0: no limit)")
        ->check(CLI::Range(0, 2047));
    command.add_option("--threads", options.threads, "Loading threads (1 to 10)")
        ->check(CLI::Range(1, 10));
    command.add_option("--cache-dir", options.cacheDir,
                       "Where the demo's pictures are made (default $XDG_CACHE_HOME/orvane or "
                       "~/.cache/orvane)");
    command.add_option("--log", options.log, "Write the library's log to this file");
}

// Times WriteWall alone; the count printed is columns times rows, at most 200 x 50 = 10000 with
// the command line's ranges.
int Generate(const std::string& folder, const WallOptions& options) {
    const auto start = std::chrono::steady_clock::now();
    const std::string failure = WriteWall(folder, options);
    if (!failure.empty()) {
        std::cerr << "orvane: " << failure << "\n";
        return kExitFailure;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("wrote %s/scene.json with %d pictures in %.2f s\n", folder.c_str(),
                options.columns * options.rows, took.count());
    return kExitOk;
}

}  // namespace

// paths "a", "b", "c" give "a and 2 more"; no paths give "demo".
std::string Described(const SceneOptions& options) {
    if (options.paths.empty())
        return "demo";
    std::string text = options.paths.front();
    if (options.paths.size() > 1)
        text += " and " + std::to_string(options.paths.size() - 1) + " more";
    return text;
}

// Fills scene from one of three sources: a collection of folders and pictures, the demo scene file
// made on demand, or a given scene file. Size, budget and threads from the command line then
// override the scene. camera points into scene, so it is valid only while scene lives. Returns
// kExitOk or the exit status to use, after printing the reason.
int PrepareScene(const SceneOptions& options, SceneSpec& scene, const CameraSpec*& camera) {
    std::string path = options.paths.empty() ? std::string() : options.paths.front();
    if (IsCollection(options.paths)) {
        Collected found;
        const int scanned = Scan(options.paths, options.quiet, found);
        if (scanned != kExitOk)
            return scanned;
        scene = CollectionScene(found.pictures, options.collection);
    } else if (path.empty()) {
        const auto start = std::chrono::steady_clock::now();
        bool made = false;
        const std::string failure = EnsureDemo(options.cacheDir, path, made);
        if (!failure.empty()) {
            std::cerr << "orvane: cannot make the demo scene: " << failure << "\n";
            return kExitFailure;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (made && !options.quiet)
            std::printf("made the demo pictures in %s (%.2f s)\n", path.c_str(), took.count());
    }
    // Both a named file and the demo path end here; a SceneError becomes exit status 3.
    if (!IsCollection(options.paths)) {
        try {
            scene = LoadSceneFile(path);
        } catch (const SceneError& e) {
            std::cerr << "orvane: " << e.what() << "\n";
            return kExitBadScene;
        }
    }
    if (!options.size.empty() && !ParseSize(options.size, scene.width, scene.height)) {
        std::cerr << "orvane: --size: expected WIDTHxHEIGHT, each 1 to " << kMaxScreenSide
                  << ", found \"" << options.size << "\"\n";
        return kExitUsage;
    }
    // A negative budget leaves the scene's own; 0 is passed on and means no limit.
    if (options.budgetMB >= 0)
        scene.budgetMB = static_cast<unsigned int>(options.budgetMB);
    if (options.threads > 0)
        scene.loadingThreads = options.threads;
    // FindCamera resolves an id or an index; a null answer is a usage error, not a bad scene.
    camera = FindCamera(scene, options.camera);
    if (camera == nullptr) {
        std::cerr << "orvane: the scene has no camera \"" << options.camera << "\"\n";
        return kExitUsage;
    }
    return kExitOk;
}

}  // namespace ovapp

int main(int argc, char** argv) {
    using namespace ovapp;
    // Progress lines reach a pipe as they are printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    CLI::App app{"Renders three-dimensional scenes of pictures, labels and arrows with Orvane."};
    // Exactly one subcommand must be given, so the dispatch below always finds one.
    app.require_subcommand(1);
    app.set_version_flag(
        "--version", std::string("orvane " ORVANE_VERSION " (") + COvControl::GetVersion(0) + ")");
    app.footer(
        "Exit status: 0 done, 1 failure, 2 bad command line, 3 bad scene file,\n"
        "4 output written with pictures missing (not loaded in time or unreadable).\n"
        "A folder or picture files in place of a scene file are shown as a collection\n"
        "(exit status 3 when no picture is found).");

    // Shared by render and view; see AddSceneOptions.
    SceneOptions sceneOptions;
    RenderOptions render;
    CLI::App* renderCommand =
        app.add_subcommand("render", "Render the scene without a display and write PNG files");
    AddSceneOptions(*renderCommand, sceneOptions);
    renderCommand->add_option("-o,--output", render.output, "The PNG file to write")->required();
    renderCommand
        ->add_option("--frames", render.frames,
                     "Fly the camera and write this many numbered frames (OUT-0001.png, ...)")
        ->check(CLI::Range(0, 100000));
    renderCommand
        ->add_option("--step", render.step,
                     "Camera movement per frame in camera axes (side,up,forward)")
        ->capture_default_str();
    renderCommand->add_option("--pan", render.pan, "Camera turn per frame in degrees")
        ->capture_default_str();
    renderCommand
        ->add_option("--timeout", render.timeout,
                     "Seconds to wait for the pictures in view of each frame")
        ->capture_default_str()
        ->check(FiniteRange(0, 86400));
    // Here --layout takes either an output file or a placement name; which one is settled after
    // parsing.
    renderCommand->add_option(
        "--layout", render.layout,
        "Write where each object of the last frame is shown (JSON); wall, ring or timeline "
        "place a collection's pictures, as --arrange");
    // Render's placement option is only --arrange, since --layout is taken above.
    AddCollectionOptions(*renderCommand, "--arrange", sceneOptions.collection);
    renderCommand->add_flag("-q,--quiet", sceneOptions.quiet, "Print nothing but failures");

    ViewOptions view;
    CLI::App* viewCommand = app.add_subcommand(
        "view",
        "Show the scene in a window: drag to turn, wheel or W/S to move, A/D to roll, arrows "
        "to pan and tilt, click to select, R to reset, Q or Escape to quit");
    AddSceneOptions(*viewCommand, sceneOptions);
    viewCommand->add_option("--seconds", view.seconds, "Close by itself after this long")
        ->check(FiniteRange(0, 86400));
    AddCollectionOptions(*viewCommand, "--layout,--arrange", sceneOptions.collection);

    ImportOptions import;
    CLI::App* importCommand = app.add_subcommand(
        "import", "Write folders and picture files as a scene file of a collection");
    importCommand->add_option("paths", import.paths, "Folders and picture files")->required();
    importCommand->add_option("-o,--output", import.output, "The scene file to write")->required();
    AddCollectionOptions(*importCommand, "--layout,--arrange", import.collection);
    importCommand->add_flag("--versions", import.versions,
                            "Make every stored version of every picture now, on every core");
    importCommand->add_flag("-q,--quiet", import.quiet, "Print nothing but failures");

    std::string folder;
    WallOptions wall;
    CLI::App* generateCommand = app.add_subcommand(
        "generate", "Write a wall of generated pictures and its scene file into a folder");
    generateCommand->add_option("folder", folder, "Where to write scene.json and pictures/")
        ->required();
    generateCommand->add_option("--columns", wall.columns, "Pictures per row")
        ->capture_default_str()
        ->check(CLI::Range(1, 200));
    generateCommand->add_option("--rows", wall.rows, "Rows of pictures")
        ->capture_default_str()
        ->check(CLI::Range(1, 50));
    generateCommand->add_option("--widths", wall.widths, "Widths of each picture's versions")
        ->capture_default_str()
        ->delimiter(',')
        ->check(CLI::Range(4, 4096));
    // These flags bind no variable; each clears its WallOptions field whenever the flag appears.
    generateCommand->add_flag("--no-labels", "Leave out the labels")->each([&](const std::string&) {
        wall.labels = false;
    });
    generateCommand->add_flag("--no-arrows", "Leave out the arrows")->each([&](const std::string&) {
        wall.arrows = false;
    });

    // CLI::Success covers --help and --version and exits with CLI11's own status; every parse
    // error prints its message and exits with kExitUsage instead.
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kExitUsage;
    }

    if (renderCommand->parsed()) {
        // "--layout ring" asks for a placement; a file by that name is "./ring".
        for (const std::string& layout : kLayouts) {
            // A value equal to a placement name moves into the collection options and is cleared,
            // so it is no longer read as a file name.
            if (render.layout == layout) {
                sceneOptions.collection.layout = layout;
                render.layout.clear();
            }
        }
        return RunRender(sceneOptions, render);
    }
    if (importCommand->parsed())
        return RunImport(import);
    if (viewCommand->parsed())
        return RunView(sceneOptions, view);
    // With exactly one subcommand required, reaching here means generate was the one parsed.
    return Generate(folder, wall);
}
