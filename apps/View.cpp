// orvane view: the scene in a window on the desktop, explored with the mouse and keys.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "Commands.h"
#include "Flight.h"
#include "Stage.h"

namespace ovapp {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPixelsPerDegree = 4;  // of a drag
constexpr int kKeyDegrees = 5;
const CPxRGB kSelectionColor{255, 214, 0};
// A flight to a picture or back: about 20 frames over this time.
constexpr double kFlightSeconds = 0.4;
constexpr unsigned int kFlightFrameMs = 20;
// Two clicks at most this far apart in time and space make a double click.
constexpr auto kDoubleClick = std::chrono::milliseconds(400);
constexpr int kDoubleClickPixels = 4;
constexpr int kEnter = 13;
constexpr int kBackspace = 8;

// Half the usual width of the scene's pictures and labels: one wheel step.
double StepOf(const SceneSpec& scene) {
    std::vector<double> widths;
    for (const ObjectSpec& object : scene.objects) {
        if (object.kind != ObjectSpec::LINE)
            widths.push_back(object.size.width);
    }
    if (widths.empty())
        return 100;
    std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
    return widths[widths.size() / 2] / 2;
}

const char* NameOf(COvObject& object) {
    const ObjectSpec* spec = Stage::SpecOf(&object);
    return spec ? spec->id.c_str() : "?";
}

// Prints what the library reports; the camera's many small turns during a drag are
// told once per redraw.
class EventPrinter : public COvObjectListener, public COvCameraListener {
public:
    virtual ~EventPrinter() = default;

    void OnObjectSelectChanged(COvObject& object) override {
        std::printf("event: %s %s\n", NameOf(object),
                    object.IsSelected() ? "selected" : "no longer selected");
    }
    void OnObjectMoved(COvObject& object) override {
        std::printf("event: %s moved\n", NameOf(object));
    }
    void OnCameraMoved(COvCamera&) override { m_bMoved = true; }
    void OnCameraRolled(COvCamera&) override { m_bTurned = true; }

    // Prints the camera's events since the last call.
    void Flush(COvCamera& camera) {
        const COv3DPoint& p = camera.GetPos();
        const COv3DPoint& f = camera.GetForward();
        if (m_bMoved)
            std::printf("event: camera moved to (%.0f, %.0f, %.0f)\n", p.x, p.y, p.z);
        if (m_bTurned)
            std::printf("event: camera turned to look along (%.2f, %.2f, %.2f)\n", f.x, f.y, f.z);
        m_bMoved = m_bTurned = false;
    }
    // Drops them: a flight tells where it goes and when it arrives instead.
    void Forget() { m_bMoved = m_bTurned = false; }

private:
    bool m_bMoved = false;
    bool m_bTurned = false;
};

// "harbour.jpg, 1600 x 1200, taken 2021-06-01 12:00": what the window's title tells
// of a picture; "" for other objects.
std::string TitleOf(const ObjectSpec& spec) {
    if (spec.kind != ObjectSpec::PICTURE || spec.versions.empty())
        return std::string();
    const VersionSpec& largest = spec.versions.back();
    std::string title = largest.name.substr(largest.name.find_last_of('/') + 1);
    if (largest.width > 0 && largest.height > 0)
        title += ", " + std::to_string(largest.width) + " x " + std::to_string(largest.height);
    if (spec.date.size() >= 16) {
        std::string date = spec.date.substr(0, 16);
        date[4] = date[7] = '-';
        title += ", taken " + date;
    }
    return title;
}

Pose PoseOf(const COvCamera& camera) {
    return Pose{camera.GetPos(), camera.GetForward(), camera.GetUpward()};
}

class Viewer {
public:
    Viewer(Stage& stage, const SceneSpec& scene, COvSdlWindow& window, std::string title)
        : m_Stage(stage),
          m_Window(window),
          m_strTitle(std::move(title)),
          m_Step(StepOf(scene)),
          m_Home(PoseOf(stage.Camera())) {}

    bool Quit() const { return m_bQuit; }
    void RequestQuit() { m_bQuit = true; }
    bool Flying() const { return m_bFlying; }
    // Moves a flight on, redraws when something changed since the last call, and names
    // the picture under the pointer in the title.
    void Refresh(EventPrinter& printer) {
        const bool flight = m_bFlying;
        if (flight)
            Fly();
        if (m_bDirty) {
            m_bDirty = false;
            m_Stage.Scene().Update();
            if (flight)
                printer.Forget();
            else
                printer.Flush(m_Stage.Camera());
            m_bPointerMoved = true;
        }
        if (m_bPointerMoved) {
            m_bPointerMoved = false;
            ShowTitle();
        }
    }

    void Handle(const COvWindowEvent& event) {
        COvCamera& camera = m_Stage.Camera();
        switch (event.kind) {
            case COvWindowEvent::BUTTON_DOWN:
                if (event.button == 1) {
                    m_bDragging = true;
                    m_bDragged = false;
                    m_Down = m_Last = CPx2DPoint{event.x, event.y};
                }
                break;
            case COvWindowEvent::MOTION:
                m_Pointer = CPx2DPoint{event.x, event.y};
                m_bPointerMoved = true;
                if (m_bDragging && (event.buttons & 1) != 0)
                    Drag(event.x, event.y);
                break;
            case COvWindowEvent::BUTTON_UP:
                if (event.button == 1 && m_bDragging) {
                    m_bDragging = false;
                    if (!m_bDragged)
                        Click(CPx2DPoint{event.x, event.y});
                }
                break;
            case COvWindowEvent::WHEEL:
                Forward(event.wheel * ((event.modifiers & OV_MOD_SHIFT) ? 10 : 1));
                break;
            case COvWindowEvent::RESIZED:
                std::printf("window resized to %dx%d\n", event.x, event.y);
                m_bDirty = true;
                break;
            case COvWindowEvent::KEY_DOWN:
                Key(event.key, camera);
                break;
        }
    }

private:
    void Key(int key, COvCamera& camera) {
        switch (key) {
            case 'q':
            case 27:
                m_bQuit = true;
                return;
            case 'a':
                camera.Roll(-kKeyDegrees);
                break;
            case 'd':
                camera.Roll(kKeyDegrees);
                break;
            case 'w':
                Forward(1);
                return;
            case 's':
                Forward(-1);
                return;
            case OV_KEY_LEFT:
                camera.Pan(-kKeyDegrees);
                break;
            case OV_KEY_RIGHT:
                camera.Pan(kKeyDegrees);
                break;
            case OV_KEY_UP:
                camera.Tilt(-kKeyDegrees);
                break;
            case OV_KEY_DOWN:
                camera.Tilt(kKeyDegrees);
                break;
            case 'r':
                camera.SetPos(m_Home.pos);
                camera.SetDirection(m_Home.forward, m_Home.up);
                m_bHasBack = false;
                break;
            case kEnter:
                if (m_pSelected != nullptr)
                    FlyTo(*m_pSelected);
                return;
            case kBackspace:
                FlyBack();
                return;
            default:
                return;
        }
        m_bFlying = false;
        m_bDirty = true;
    }

    void Forward(int steps) {
        m_bFlying = false;
        m_Stage.Camera().Move(COv3DPoint{0, 0, steps * m_Step});
        m_bDirty = true;
    }

    // Flies to face `object`, large enough in the window for its largest version to
    // load. Backspace flies back to where the first such flight began.
    void FlyTo(COvObject& object) {
        COvCamera& camera = m_Stage.Camera();
        double focus = 0;
        if (camera.GetTransProperty("FOCUS", &focus) != 0 || !(focus > 0))
            return;
        const Pose now = PoseOf(camera);
        if (!m_bHasBack) {
            m_Back = now;
            m_bHasBack = true;
        }
        std::printf("flying to %s\n", NameOf(object));
        StartFlight(
            FacingPose(now, object.GetPos(), object.GetSize(), m_Stage.Screen().GetSize(), focus),
            std::string("facing ") + NameOf(object));
    }

    void FlyBack() {
        if (!m_bHasBack)
            return;
        m_bHasBack = false;
        std::printf("flying back\n");
        StartFlight(m_Back, "back");
    }

    void StartFlight(const Pose& to, std::string arrival) {
        m_From = PoseOf(m_Stage.Camera());
        m_To = to;
        m_strArrival = std::move(arrival);
        m_FlightStart = Clock::now();
        m_bFlying = true;
    }

    // Puts the camera where the flight is now: one frame of it.
    void Fly() {
        const double t =
            std::chrono::duration<double>(Clock::now() - m_FlightStart).count() / kFlightSeconds;
        const Pose p = PoseBetween(m_From, m_To, t);
        COvCamera& camera = m_Stage.Camera();
        camera.SetPos(p.pos);
        camera.SetDirection(p.forward, p.up);
        m_bDirty = true;
        if (t >= 1) {
            m_bFlying = false;
            std::printf("%s\n", m_strArrival.c_str());
        }
    }

    // Names the picture under the pointer in the window's title.
    void ShowTitle() {
        COvObject* hit = m_Stage.Screen().GetObjectAtPos(m_Pointer);
        if (hit == m_pTitled)
            return;
        m_pTitled = hit;
        const ObjectSpec* spec = hit ? Stage::SpecOf(hit) : nullptr;
        const std::string picture = spec ? TitleOf(*spec) : std::string();
        m_Window.SetTitle(picture.empty() ? m_strTitle.c_str() : ("Orvane - " + picture).c_str());
    }

    // A click selects; a second one on the same picture soon after flies to it.
    void Click(const CPx2DPoint& point) {
        const Clock::time_point now = Clock::now();
        const bool twice = now - m_LastClick <= kDoubleClick &&
                           std::abs(point.x - m_ClickAt.x) <= kDoubleClickPixels &&
                           std::abs(point.y - m_ClickAt.y) <= kDoubleClickPixels;
        m_LastClick = twice ? Clock::time_point{} : now;
        m_ClickAt = point;
        Select(point);
        if (twice && m_pSelected != nullptr)
            FlyTo(*m_pSelected);
    }

    // Turns the camera by whole degrees as the pointer moves; the rest is kept for the
    // next motion so that slow drags turn too.
    void Drag(int x, int y) {
        if (std::abs(x - m_Down.x) + std::abs(y - m_Down.y) > 3)
            m_bDragged = true;
        const int pan = (x - m_Last.x) / kPixelsPerDegree;
        const int tilt = (y - m_Last.y) / kPixelsPerDegree;
        COvCamera& camera = m_Stage.Camera();
        if (pan != 0 || tilt != 0)
            m_bFlying = false;
        if (pan != 0) {
            camera.Pan(-pan);
            m_Last.x += pan * kPixelsPerDegree;
            m_bDirty = true;
        }
        if (tilt != 0) {
            camera.Tilt(-tilt);
            m_Last.y += tilt * kPixelsPerDegree;
            m_bDirty = true;
        }
    }

    // Selects what lies under the pointer (its frame shows it) and lets go of the
    // previous selection.
    void Select(const CPx2DPoint& point) {
        COvObject* hit = m_Stage.Screen().GetObjectAtPos(point);
        if (hit == m_pSelected)
            return;
        if (m_pSelected != nullptr) {
            m_pSelected->SetFrame(m_SavedFrame);
            m_pSelected->SetSelected(0);
        }
        m_pSelected = hit;
        if (hit == nullptr) {
            std::printf("nothing at (%d, %d)\n", point.x, point.y);
        } else {
            m_SavedFrame = hit->GetFrame();
            hit->SetFrame(COvFrameStyle{0, 4, kSelectionColor});
            hit->SetSelected(1);
            std::printf("clicked %s at (%d, %d)\n", NameOf(*hit), point.x, point.y);
        }
        m_bDirty = true;
    }

    Stage& m_Stage;
    COvSdlWindow& m_Window;
    const std::string m_strTitle;
    const double m_Step;
    const Pose m_Home;
    bool m_bQuit = false;
    bool m_bDirty = false;
    bool m_bDragging = false;
    bool m_bDragged = false;
    CPx2DPoint m_Down{}, m_Last{};
    COvObject* m_pSelected = nullptr;
    COvFrameStyle m_SavedFrame{};
    Clock::time_point m_LastClick{};
    CPx2DPoint m_ClickAt{};
    // The pointer, and the object the title names.
    CPx2DPoint m_Pointer{-1, -1};
    bool m_bPointerMoved = false;
    COvObject* m_pTitled = nullptr;
    // The flight under way, and where Backspace returns to.
    bool m_bFlying = false;
    Pose m_From, m_To;
    Clock::time_point m_FlightStart{};
    std::string m_strArrival;
    bool m_bHasBack = false;
    Pose m_Back;
};

}  // namespace

int RunView(const SceneOptions& options, const ViewOptions& view) {
    SceneSpec scene;
    const CameraSpec* camera = nullptr;
    const int prepared = PrepareScene(options, scene, camera);
    if (prepared != kExitOk)
        return prepared;

    // Declared before the stage, so that the screen lets go of it first.
    COvSdlWindow window;
    const std::string title = "Orvane - " + Described(options);
    const int opened = window.Create(title.c_str(), scene.width, scene.height);
    if (opened != 0) {
        std::cerr << "orvane: cannot open a window ("
                  << (opened == OV_WND_E_NODISPLAY ? "no display; is DISPLAY set?"
                                                   : std::to_string(opened))
                  << "); `orvane render` works without one\n";
        return kExitFailure;
    }
    Stage stage;
    const std::string failure = stage.Build(scene, *camera, &window, options.log);
    if (!failure.empty()) {
        std::cerr << "orvane: " << failure << "\n";
        return kExitFailure;
    }
    Viewer viewer(stage, scene, window, title);
    EventPrinter printer;
    stage.Control().AddObjectListener(&printer);
    stage.Control().AddCameraListener(&printer);
    window.SetCloseHandler([&viewer](COvSdlWindow&) { viewer.RequestQuit(); });
    window.SetEventHandler(
        [&viewer](COvSdlWindow&, const COvWindowEvent& event) { viewer.Handle(event); });

    stage.Scene().Update();
    std::printf("showing %s in a %dx%d window\n",
                options.paths.empty() ? "the demo scene" : Described(options).c_str(), scene.width,
                scene.height);
    const Clock::time_point end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(view.seconds > 0 ? view.seconds : 1e9));
    while (!viewer.Quit() && Clock::now() < end) {
        OvPumpMessages(viewer.Flying() ? kFlightFrameMs : 30);
        viewer.Refresh(printer);
    }
    stage.Control().RemoveObjectListener(&printer);
    stage.Control().RemoveCameraListener(&printer);
    const COvThumbnails& thumbnails = stage.Versions().GetThumbnails();
    if (thumbnails.GetMade() + thumbnails.GetReused() + thumbnails.GetFailed() > 0)
        std::printf("%s\n", VersionSummary(thumbnails).c_str());
    std::printf("closed\n");
    return kExitOk;
}

}  // namespace ovapp
