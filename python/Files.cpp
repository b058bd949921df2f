// Scene files, loaded and rendered as the orvane program does.
#include <chrono>

#include "Bindings.h"
#include "SceneFile.h"
#include "Stage.h"

namespace ovpy {

namespace {

// A scene file built on a headless window of its size, with its own control.
class LoadedScene {
public:
    // Loading errors come back to Python as ValueError, carrying the scene file's own message. The
    // window is made before the stage because Build is handed the window. The scene is updated
    // once at the end so that it is current before the first render.
    LoadedScene(const std::string& path, const std::string& camera, const std::string& log) {
        try {
            m_Spec = ovapp::LoadSceneFile(path);
        } catch (const ovapp::SceneError& e) {
            throw py::value_error(e.what());
        }
        // A null result means the file has no camera by that name. That is reported with both the
        // path and the name that was asked for.
        const ovapp::CameraSpec* chosen = ovapp::FindCamera(m_Spec, camera);
        if (chosen == nullptr)
            throw py::value_error(path + ": no camera \"" + camera + "\"");
        m_pWindow = std::make_unique<MemoryWindow>(m_Spec.width, m_Spec.height);
        m_pStage = std::make_unique<ovapp::Stage>();
        const std::string failure = m_pStage->Build(m_Spec, *chosen, m_pWindow.get(), log);
        // Build reports success with an empty string; any other text is passed to Fail with code
        // -1.
        if (!failure.empty())
            Fail(-1, failure);
        m_pStage->Scene().Update();
    }
    ~LoadedScene() {
        // The screen draws into the window: the stage goes first.
        m_pStage.reset();
    }

    // Pumps until every picture in view has loaded (or failed), then draws the frame.
    py::array_t<std::uint8_t> Render(double timeout) {
        using Clock = std::chrono::steady_clock;
        // The timeout in seconds becomes a steady-clock deadline, so 0.25 waits at most 250 ms.
        // Even with 0, the scene is still updated and one frame is drawn.
        const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(timeout));
        m_pStage->Scene().Update();
        // Loading is checked before the clock, so a scene whose pictures are already done never
        // pumps at all.
        while (!m_pStage->CheckLoading().Done() && Clock::now() < deadline)
            OvPumpMessages(20);
        m_pStage->Screen().Update();
        return m_pWindow->Pixels();
    }

    // Reports the loading state as it stands, without pumping.
    bool Loaded() { return m_pStage->CheckLoading().Done(); }
    ovapp::Stage& Stage() { return *m_pStage; }
    MemoryWindow& Window() { return *m_pWindow; }

private:
    ovapp::SceneSpec m_Spec;
    std::unique_ptr<MemoryWindow> m_pWindow;
    std::unique_ptr<ovapp::Stage> m_pStage;
};

}  // namespace

void BindFiles(py::module_& m) {
    py::class_<LoadedScene>(m, "LoadedScene", "A scene file on a headless window.")
        .def("render", &LoadedScene::Render, py::kw_only(), py::arg("timeout") = 30.0,
             "Waits for the pictures in view (at most timeout seconds), draws, and returns "
             "the pixels (height x width x 3, RGB, a copy).")
        .def_property_readonly("loaded", &LoadedScene::Loaded)
        .def("save_png",
             [](LoadedScene& s, const std::string& path) {
                 // A nonzero result from SavePng is passed on to Fail as the error code.
                 const int code = s.Window().SavePng(path.c_str());
                 if (code != 0)
                     Fail(code, "cannot write " + path);
             })
        .def(
            "move", [](LoadedScene& s, const Point& d) { s.Stage().Camera().Move(ToPoint(d)); },
            "Moves the camera by delta in its own axes.")
        .def("pan", [](LoadedScene& s, int deg) { s.Stage().Camera().Pan(deg); })
        .def_property_readonly("size", [](LoadedScene& s) {
            const COvSize size = s.Window().GetClientSize();
            return std::make_tuple(size.width, size.height);
        });
    m.def(
        "load_scene",
        [](const std::string& path, const std::string& camera, const std::string& log) {
            // Returning a unique_ptr hands the new scene to Python, which owns it from then on.
            return std::make_unique<LoadedScene>(path, camera, log);
        },
        py::arg("path"), py::kw_only(), py::arg("camera") = "", py::arg("log") = "",
        "Reads a scene file (ValueError when it cannot be used) and builds it.");
}

}  // namespace ovpy
