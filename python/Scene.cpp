// Scenes, their objects, cameras and screens.
#include <chrono>

#include "Bindings.h"

namespace ovpy {

namespace {

using Size = std::tuple<double, double>;
using Pixels = std::tuple<int, int>;
using Frame = std::tuple<int, Color>;  // width in pixels (0: none), colour

COvSize3D ToSize3D(const Size& s) {
    // Only width and height come from the Python tuple.
    return COvSize3D{std::get<0>(s), std::get<1>(s)};
}
COvSize ToPixels(const Pixels& s) {
    return COvSize{std::get<0>(s), std::get<1>(s)};
}
COvFrameStyle ToFrame(const Frame& f) {
    // The (width, colour) tuple fills the style's second and third fields; the first is always 0
    // here, so (2, (255, 0, 0)) gives {0, 2, red}.
    return COvFrameStyle{0, std::get<0>(f), ToRgb(std::get<1>(f))};
}

py::object Key(const void* p) {
    // The library object's address as a Python int keys the m_Objects and m_Cameras dictionaries.
    // The same library object always yields the same key, so adding it twice overwrites one entry.
    return py::int_(reinterpret_cast<std::uintptr_t>(p));
}

// The Python scene that lists the library scene, or null.
Scene* SceneOf(COvScene* scene) {
    // Find looks the pointer up among the wrappers recorded by Register.
    return scene ? static_cast<Scene*>(Find(scene)) : nullptr;
}

COvTextStyle MakeTextStyle(const std::string& font, int points, const Color& color,
                           const Color& background, bool bold, bool italic) {
    COvTextStyle style;
    // The style keeps the font string's character pointer, so it is only valid while the caller's
    // string lives; each caller here uses it within the same Init call.
    style.m_strFontName = font.c_str();
    style.m_nSize = points;
    style.m_TextColor = ToRgb(color);
    style.m_BackColor = ToRgb(background);
    // Bold sets bit 1 and italic bit 2, so bold italic gives 3.
    style.m_nStyle = (bold ? 1 : 0) | (italic ? 2 : 0);
    return style;
}

// Pumps the screen's timers until it no longer waits for pictures, then draws once more.
bool RenderUntilLoaded(Screen& screen, double timeout) {
    using Clock = std::chrono::steady_clock;
    // The seconds become a steady-clock deadline, so the default 10.0 allows ten seconds of
    // pumping.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(timeout));
    // The camera is refreshed and a first frame drawn before waiting, so the pictures in view are
    // asked for before the loop checks on them.
    screen.m_Screen.UpdateCamera();
    screen.m_Screen.Update();
    bool loaded = false;
    // The screen reports OV_SCREEN_SLOW_PERIOD as its interval once nothing is pending. The
    // assignment inside the condition keeps the last answer, so reaching the deadline first leaves
    // loaded false.
    while (!(loaded = screen.m_Screen.GetUpdateInterval() == OV_SCREEN_SLOW_PERIOD) &&
           Clock::now() < deadline)
        OvPumpMessages(20);
    // Drawn once more whether or not loading finished, so the window shows whatever has arrived.
    screen.m_Screen.Update();
    return loaded;
}

}  // namespace

Object::~Object() {
    // Unregistering before the reset means the registry never maps the library object after it is
    // freed.
    Unregister(m_pObject.get());
    m_pObject.reset();
}

void Object::Adopt(std::unique_ptr<COvObject> object) {
    // Ownership moves here and the library object is registered so that Find maps it back to this
    // wrapper. In the constructors below, Adopt comes only after Init has been checked.
    m_pObject = std::move(object);
    Register(m_pObject.get(), static_cast<Object*>(this));
}

Camera::~Camera() {
    // The camera is a member, so only its registry entry needs removing.
    Unregister(&m_Camera);
}

Scene::Scene(py::object control) : Owned(std::move(control)) {
    // Registered before Init, so the scene can already be found through Find while it is being set
    // up.
    Register(&m_Scene, this);
    m_pOwner->Check(m_Scene.Init(m_pOwner->Get()), "cannot set up the scene");
}

Scene::~Scene() {
    Unregister(&m_Scene);
}

Screen::Screen(py::object control, py::object window)
    : Owned(std::move(control)), m_Window(std::move(window)) {
    Register(&m_Screen, this);
}

Screen::~Screen() {
    Unregister(&m_Screen);
}

void BindScene(py::module_& m) {
    py::class_<Object>(m, "Object", "What every scene object has.")
        .def_property(
            "position", [](Object& o) { return FromPoint(o.Get()->GetPos()); },
            [](Object& o, const Point& p) { o.Get()->SetPos(ToPoint(p)); })
        .def("move", [](Object& o, const Point& d) { o.Get()->Move(ToPoint(d)); })
        .def_property(
            "size",
            [](Object& o) {
                // Width and height are read from the library object on each access; no copy is
                // kept on the Python side.
                return Size{o.Get()->GetSize().width, o.Get()->GetSize().height};
            },
            [](Object& o, const Size& s) {
                // A size the library refuses is reported through the owner's Check with "bad
                // size".
                o.m_pOwner->Check(o.Get()->SetSize(ToSize3D(s)), "bad size");
            })
        .def_property(
            "visible", [](Object& o) { return o.Get()->IsVisible() != 0; },
            [](Object& o, bool v) { o.Get()->SetVisible(v ? 1 : 0); })
        .def_property(
            "selected", [](Object& o) { return o.Get()->IsSelected() != 0; },
            [](Object& o, bool v) { o.Get()->SetSelected(v ? 1 : 0); })
        .def_property(
            "frame",
            [](Object& o) {
                // Returns the same (width, colour) tuple shape that the setter and the
                // constructors accept.
                return Frame{o.Get()->GetFrame().m_nWidth, FromRgb(o.Get()->GetFrame().m_Color)};
            },
            [](Object& o, const Frame& f) {
                // A frame the library refuses is reported through the owner's Check.
                o.m_pOwner->Check(o.Get()->SetFrame(ToFrame(f)), "bad frame");
            })
        .def_property_readonly("scene", [](Object& o) -> py::object {
            // The library scene pointer is mapped back to its Python Scene. An object in no scene,
            // or in one without a wrapper, gives what Existing returns for null.
            return Existing(SceneOf(o.Get()->GetScene()));
        });

    py::class_<LineObject, Object>(m, "LineObject", "A segment, with arrow heads if asked.")
        .def(py::init([](py::object control, const Point& start, const Point& end, int width,
                         const Color& color, bool startArrow, bool endArrow, bool scaled) {
                 // The wrapper is made first because its owner supplies the control that Init
                 // needs.
                 auto w = std::make_unique<LineObject>(control);
                 auto line = std::make_unique<COvLineObject>();
                 // The flags are stored as 0 or 1 in the order width, colour, start arrow, end
                 // arrow, scaled.
                 const COvLineStyle style{width, ToRgb(color), startArrow ? 1 : 0, endArrow ? 1 : 0,
                                          scaled ? 1 : 0};
                 w->m_pOwner->Check(line->Init(w->m_pOwner->Get(), ToPoint(start), ToPoint(end),
                                               style, 0, 1, nullptr),
                                    "cannot make the line");
                 // Adopted only after Check has let Init's result through.
                 w->Adopt(std::move(line));
                 return w;
             }),
             py::arg("control"), py::kw_only(), py::arg("start"), py::arg("end"),
             py::arg("width") = 1, py::arg("color") = Color{255, 255, 255},
             py::arg("start_arrow") = false, py::arg("end_arrow") = false,
             py::arg("scaled") = false)
        .def_property(
            "start", [](LineObject& l) { return FromPoint(l.Line()->GetStartPos()); },
            [](LineObject& l, const Point& p) { l.Line()->SetStartPos(ToPoint(p)); })
        .def_property(
            "end", [](LineObject& l) { return FromPoint(l.Line()->GetEndPos()); },
            [](LineObject& l, const Point& p) { l.Line()->SetEndPos(ToPoint(p)); })
        .def_property(
            "width", [](LineObject& l) { return l.Line()->GetStyle().m_nWidth; },
            [](LineObject& l, int width) {
                // The whole style is read back and only the width changed, so the colour and arrow
                // settings are kept.
                COvLineStyle style = l.Line()->GetStyle();
                style.m_nWidth = width;
                l.m_pOwner->Check(l.Line()->SetStyle(style), "bad line width");
            })
        .def_property(
            "color", [](LineObject& l) { return FromRgb(l.Line()->GetStyle().m_Color); },
            [](LineObject& l, const Color& c) {
                // Same read-modify-write as the width setter; only the colour changes.
                COvLineStyle style = l.Line()->GetStyle();
                style.m_Color = ToRgb(c);
                l.Line()->SetStyle(style);
            });

    py::class_<ImageObject, Object>(m, "ImageObject",
                                    "A picture: one file per version, the nearest size shown.")
        .def(py::init([](py::object control, const std::string& path, const Point& position,
                         const Size& size, const Pixels& pixels, const Frame& frame) {
                 auto w = std::make_unique<ImageObject>(control);
                 auto image = std::make_unique<COvImageObject>();
                 // The first file and its pixel size make the initial version, and the frame tuple
                 // becomes the picture's border.
                 w->m_pOwner->Check(image->Init(w->m_pOwner->Get(), path.c_str(), ToPoint(position),
                                                ToSize3D(size), ToPixels(pixels), 0, 1, nullptr,
                                                nullptr, ToFrame(frame), 0, 0),
                                    "cannot make the picture " + path);
                 w->Adopt(std::move(image));
                 return w;
             }),
             py::arg("control"), py::arg("path"), py::kw_only(), py::arg("position"),
             py::arg("size"), py::arg("pixels"), py::arg("frame") = Frame{0, Color{0, 0, 0}})
        .def(
            "add_version",
            [](ImageObject& i, const std::string& path, const Pixels& pixels) {
                // Each call adds one more file with its pixel size; per the class docstring, the
                // version nearest the size shown is displayed.
                i.m_pOwner->Check(i.Image()->AddImage(path.c_str(), ToPixels(pixels), 0, 0),
                                  "cannot add the version " + path);
            },
            py::arg("path"), py::arg("pixels"));

    py::class_<TextObject, ImageObject>(m, "TextObject", "A text label shown as a picture.")
        .def(py::init([](py::object control, const std::string& text, const Point& position,
                         const Size& size, const Pixels& pixels, const std::string& font,
                         int points, const Color& color, const Color& background, bool bold,
                         bool italic, const Frame& frame) {
                 auto w = std::make_unique<TextObject>(control);
                 auto label = std::make_unique<COvTextObject>();
                 // The text style is built inside the Init call, so the font name it points to
                 // stays valid for the whole call.
                 w->m_pOwner->Check(
                     label->Init(w->m_pOwner->Get(), text.c_str(),
                                 MakeTextStyle(font, points, color, background, bold, italic),
                                 ToPoint(position), ToSize3D(size), ToPixels(pixels), 0, 1, nullptr,
                                 ToFrame(frame)),
                     "cannot make the text");
                 w->Adopt(std::move(label));
                 return w;
             }),
             py::arg("control"), py::arg("text"), py::kw_only(), py::arg("position"),
             py::arg("size"), py::arg("pixels") = Pixels{0, 0}, py::arg("font") = "",
             py::arg("points") = 12, py::arg("color") = Color{0, 0, 0},
             py::arg("background") = Color{255, 255, 255}, py::arg("bold") = false,
             py::arg("italic") = false, py::arg("frame") = Frame{0, Color{0, 0, 0}})
        .def_property(
            "text", [](TextObject& t) { return std::string(t.Text()->GetText()); },
            [](TextObject& t, const std::string& text) { t.Text()->SetText(text.c_str()); });

    py::class_<Camera>(m, "Camera", "A perspective viewpoint.")
        .def(py::init([](py::object control, const Point& position, const Point& forward,
                         const Point& up, unsigned int range) {
                 // The camera is a member of the wrapper, so Init runs on it in place and there is
                 // no Adopt step.
                 auto w = std::make_unique<Camera>(control);
                 // The defaults place the camera at the origin, looking along +z with +y up, with
                 // a range of 100000.
                 w->m_pOwner->Check(w->m_Camera.Init(w->m_pOwner->Get(), ToPoint(position),
                                                     ToPoint(forward), ToPoint(up), 1, range),
                                    "cannot set up the camera");
                 return w;
             }),
             py::arg("control"), py::kw_only(), py::arg("position") = Point{0, 0, 0},
             py::arg("forward") = Point{0, 0, 1}, py::arg("up") = Point{0, 1, 0},
             py::arg("range") = 100000u)
        .def_property(
            "position", [](Camera& c) { return FromPoint(c.m_Camera.GetPos()); },
            [](Camera& c, const Point& p) { c.m_Camera.SetPos(ToPoint(p)); })
        .def_property_readonly("forward",
                               [](Camera& c) { return FromPoint(c.m_Camera.GetForward()); })
        .def_property_readonly("up", [](Camera& c) { return FromPoint(c.m_Camera.GetUpward()); })
        .def(
            "move", [](Camera& c, const Point& d) { c.m_Camera.Move(ToPoint(d)); },
            "Moves by delta in the camera's own axes (side, up, forward).")
        .def("roll", [](Camera& c, int deg) { c.m_pOwner->Check(c.m_Camera.Roll(deg), "roll"); })
        .def("pan", [](Camera& c, int deg) { c.m_pOwner->Check(c.m_Camera.Pan(deg), "pan"); })
        .def("tilt", [](Camera& c, int deg) { c.m_pOwner->Check(c.m_Camera.Tilt(deg), "tilt"); })
        .def(
            "look",
            [](Camera& c, const Point& forward, const Point& up) {
                // A direction pair the camera rejects is reported as "no such direction".
                c.m_pOwner->Check(c.m_Camera.SetDirection(ToPoint(forward), ToPoint(up)),
                                  "no such direction");
            },
            py::arg("forward"), py::arg("up"))
        .def("update", [](Camera& c) { c.m_pOwner->Check(c.m_Camera.Update(), "camera busy"); });

    py::class_<Scene>(m, "Scene", "Objects and the cameras that see them.")
        .def(py::init<py::object>(), py::arg("control"))
        .def("add",
             [](py::object self, py::object object) {
                 // The Python object, not just the C++ reference, is needed so the dictionary can
                 // hold it and keep the object alive while it is in the scene.
                 Scene& s = self.cast<Scene&>();
                 Object& o = object.cast<Object&>();
                 // If the object is listed by another scene's wrapper, its entry there is deleted,
                 // so only one scene's dictionary holds it.
                 if (Scene* old = SceneOf(o.Get()->GetScene()); old != nullptr && old != &s)
                     PyDict_DelItem(old->m_Objects.ptr(), Key(o.Get()).ptr());
                 s.m_Objects[Key(o.Get())] = object;
                 s.m_Scene.AddObject(o.Get());
             })
        .def("remove",
             [](Scene& s, Object& o) {
                 // The library removal comes first. The containment test keeps PyDict_DelItem away
                 // from an absent key, which it would report as a KeyError.
                 s.m_Scene.RemoveObject(o.Get());
                 if (s.m_Objects.contains(Key(o.Get())))
                     PyDict_DelItem(s.m_Objects.ptr(), Key(o.Get()).ptr());
             })
        .def("add_camera",
             [](Scene& s, py::object camera) {
                 // Cameras are keyed by the address of the member camera, the same key Camera's
                 // registry uses.
                 Camera& c = camera.cast<Camera&>();
                 // As with objects, a camera listed by another scene is dropped from that scene's
                 // dictionary before it is added here.
                 if (Scene* old = SceneOf(c.m_Camera.GetScene()); old != nullptr && old != &s)
                     PyDict_DelItem(old->m_Cameras.ptr(), Key(&c.m_Camera).ptr());
                 s.m_Cameras[Key(&c.m_Camera)] = camera;
                 s.m_Scene.AddCamera(&c.m_Camera);
             })
        .def("remove_camera",
             [](Scene& s, Camera& c) {
                 s.m_Scene.RemoveCamera(&c.m_Camera);
                 // Same guard as remove: only a key that is present is deleted.
                 if (s.m_Cameras.contains(Key(&c.m_Camera)))
                     PyDict_DelItem(s.m_Cameras.ptr(), Key(&c.m_Camera).ptr());
             })
        .def_property_readonly("objects",
                               [](Scene& s) { return py::list(s.m_Objects.attr("values")()); })
        .def(
            "update", [](Scene& s) { s.m_Scene.Update(); },
            "Every camera sees the scene again and its screen draws.");

    py::class_<Screen>(m, "Screen", "Shows the views of its cameras in a window.")
        .def(py::init([](py::object control, py::object window, const Color& background) {
                 // The window is cast before anything is built, so a wrong type fails before a
                 // Screen wrapper exists.
                 Window& win = window.cast<Window&>();
                 auto w = std::make_unique<Screen>(control, window);
                 w->m_pOwner->Check(w->m_Screen.Init(w->m_pOwner->Get(), win.Get(),
                                                     ToRgb(background), nullptr, 0, 0),
                                    "cannot set up the screen");
                 return w;
             }),
             py::arg("control"), py::arg("window"), py::kw_only(),
             py::arg("background") = Color{0, 0, 0})
        .def("add_camera",
             [](Screen& s, py::object camera) {
                 Camera& c = camera.cast<Camera&>();
                 // A camera already on another screen is dropped from that screen's dictionary,
                 // when that screen has a Python wrapper at all.
                 if (COvScreen* old = c.m_Camera.GetScreen(); old != nullptr && old != &s.m_Screen)
                     if (auto* w = static_cast<Screen*>(Find(old)))
                         PyDict_DelItem(w->m_Cameras.ptr(), Key(&c.m_Camera).ptr());
                 s.m_Cameras[Key(&c.m_Camera)] = camera;
                 s.m_Screen.AddCamera(&c.m_Camera);
             })
        .def("remove_camera",
             [](Screen& s, Camera& c) {
                 // Mirrors Scene.remove_camera: the library first, then the dictionary entry if
                 // present.
                 s.m_Screen.RemoveCamera(&c.m_Camera);
                 if (s.m_Cameras.contains(Key(&c.m_Camera)))
                     PyDict_DelItem(s.m_Cameras.ptr(), Key(&c.m_Camera).ptr());
             })
        .def("update", [](Screen& s) { s.m_pOwner->Check(s.m_Screen.Update(), "screen busy"); })
        .def_property(
            "background", [](Screen& s) { return FromRgb(s.m_Screen.GetBackColor()); },
            [](Screen& s, const Color& c) { s.m_Screen.SetBackColor(ToRgb(c)); })
        .def_property(
            "read_level", [](Screen& s) { return s.m_Screen.GetReadLevel(); },
            [](Screen& s, int level) { s.m_Screen.SetReadLevel(level); })
        .def_property_readonly("update_interval",
                               [](Screen& s) { return s.m_Screen.GetUpdateInterval(); })
        .def(
            "object_at",
            [](Screen& s, int x, int y) -> py::object {
                // A hit on an object without a registered wrapper is treated like no hit.
                COvObject* hit = s.m_Screen.GetObjectAtPos(CPx2DPoint{x, y});
                return Existing(hit ? static_cast<Object*>(Find(hit)) : nullptr);
            },
            py::arg("x"), py::arg("y"), "The front-most object shown at (x, y), or None.");

    // The screen is taken by reference, so the timeout is the only tuning left to the caller.
    m.def("render_until_loaded", &RenderUntilLoaded, py::arg("screen"), py::kw_only(),
          py::arg("timeout") = 10.0,
          "Draws, pumps until every picture in view has loaded (or timeout seconds), draws "
          "again; True when everything loaded.");
}

}  // namespace ovpy
