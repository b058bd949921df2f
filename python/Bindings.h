// The Python module's view of the library: every library object lives inside a Python
// object that also holds what it must not outlive (its control, the window of a screen,
// the objects and cameras a scene lists), so that Python's collection order can never
// free something the library still points at.
#ifndef ORVANE_PYTHON_BINDINGS_H
#define ORVANE_PYTHON_BINDINGS_H

#include <Orvane.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace ovpy {

namespace py = pybind11;

using Color = std::tuple<int, int, int>;
using Point = std::tuple<double, double, double>;

inline CPxRGB ToRgb(const Color& c) {
    return CPxRGB{std::get<0>(c), std::get<1>(c), std::get<2>(c)};
}
inline Color FromRgb(const CPxRGB& c) {
    return Color{c.r, c.g, c.b};
}
inline COv3DPoint ToPoint(const Point& p) {
    return COv3DPoint{std::get<0>(p), std::get<1>(p), std::get<2>(p)};
}
inline Point FromPoint(const COv3DPoint& p) {
    return Point{p.x, p.y, p.z};
}

// Raises orvane.Error carrying the library's code and its log line.
[[noreturn]] void Fail(int code, const std::string& what, const std::string& log = "");

// The control, with the one listener that hands every event to the Python callables.
class Control : public COvObjectListener, public COvCameraListener {
public:
    Control(unsigned int budget, const std::string* logPath);
    virtual ~Control();

    COvControl* Get() { return m_pControl.get(); }
    // Raises orvane.Error with code and the log's last line for it (or `what`).
    [[noreturn]] void Raise(int code, const std::string& what);
    // Raises when code is not 0.
    void Check(int code, const std::string& what) {
        if (code != 0)
            Raise(code, what);
    }
    void Close();
    bool IsClosed() const { return m_bClosed; }

    std::vector<py::object> m_Listeners;
    bool m_bVersions = false;  // a collection's version creator was added

    void OnControlDeleting(COvControl*) override {}
    void OnObjectMoved(COvObject& o) override { Tell("object_moved", Py(o)); }
    void OnObjectResized(COvObject& o) override { Tell("object_resized", Py(o)); }
    void OnObjectSelectChanged(COvObject& o) override { Tell("object_select_changed", Py(o)); }
    void OnObjectShowChanged(COvObject& o) override { Tell("object_show_changed", Py(o)); }
    void OnObjectAdded(COvScene& s, COvObject& o) override { Tell("object_added", Py(o), Py(s)); }
    void OnObjectRemoved(COvScene& s, COvObject& o) override {
        Tell("object_removed", Py(o), Py(s));
    }
    void OnObjectDeleting(COvObject& o) override { Tell("object_deleting", Py(o)); }
    void OnCameraMoved(COvCamera& c) override { Tell("camera_moved", Py(c)); }
    void OnCameraRolled(COvCamera& c) override { Tell("camera_rolled", Py(c)); }
    void OnCameraAddedToScene(COvScene& s, COvCamera& c) override {
        Tell("camera_added_to_scene", Py(c), Py(s));
    }
    void OnCameraRemovedFromScene(COvScene& s, COvCamera& c) override {
        Tell("camera_removed_from_scene", Py(c), Py(s));
    }
    void OnCameraAddedToScreen(COvScreen& s, COvCamera& c) override {
        Tell("camera_added_to_screen", Py(c), Py(s));
    }
    void OnCameraRemovedFromScreen(COvScreen& s, COvCamera& c) override {
        Tell("camera_removed_from_screen", Py(c), Py(s));
    }

private:
    static py::object Py(COvObject& o);
    static py::object Py(COvCamera& c);
    static py::object Py(COvScene& s);
    static py::object Py(COvScreen& s);
    void Tell(const char* event, py::object subject, py::object where = py::none());

    std::unique_ptr<COvControl> m_pControl;
    bool m_bClosed = false;
};

// What every wrapper holds first (destroyed last): a reference to its control.
struct Owned {
    explicit Owned(py::object control)
        : m_Control(std::move(control)), m_pOwner(m_Control.cast<Control*>()) {
        if (m_pOwner == nullptr)  // None casts to a null pointer
            throw py::type_error("expected an orvane.Control");
    }
    py::object m_Control;
    Control* m_pOwner;
};

// Which wrapper holds a library object, so that events and moves name the Python object.
// A wrapper leaves it first thing in its destructor: what is dying is never handed out.
void Register(const void* library, void* wrapper);
void Unregister(const void* library);
void* Find(const void* library);
// The Python object of a wrapper (of its most derived class), or None.
py::object Existing(const void* wrapper);

// A scene object.
class Object : public Owned {
public:
    using Owned::Owned;
    virtual ~Object();
    COvObject* Get() const { return m_pObject.get(); }
    void Adopt(std::unique_ptr<COvObject> object);

protected:
    std::unique_ptr<COvObject> m_pObject;
};

class LineObject : public Object {
public:
    using Object::Object;
    COvLineObject* Line() const { return static_cast<COvLineObject*>(Get()); }
};

class ImageObject : public Object {
public:
    using Object::Object;
    COvImageObject* Image() const { return static_cast<COvImageObject*>(Get()); }
};

class TextObject : public ImageObject {
public:
    using ImageObject::ImageObject;
    COvTextObject* Text() const { return static_cast<COvTextObject*>(Get()); }
};

class Camera : public Owned {
public:
    explicit Camera(py::object control) : Owned(std::move(control)) { Register(&m_Camera, this); }
    ~Camera();
    COvCamera m_Camera;
};

class Scene : public Owned {
public:
    explicit Scene(py::object control);
    ~Scene();

    py::dict m_Objects;  // id -> object, kept alive while listed
    py::dict m_Cameras;
    COvScene m_Scene;
};

// A window the library draws into: the headless one, which also keeps what it is shown
// in RGB order for NumPy.
class Window {
public:
    virtual ~Window() = default;
    virtual COvWindow* Get() = 0;
};

class MemoryWindow : public Window, public COvMemoryWindow {
public:
    MemoryWindow(int width, int height);
    COvWindow* Get() override { return this; }
    int Present(const COvPicture& picture) override;
    py::array_t<std::uint8_t> Pixels() const;

private:
    int m_nWidth;
    int m_nHeight;
    std::vector<std::uint8_t> m_Rgb;  // top-down rows, r g b
};

class Screen : public Owned {
public:
    Screen(py::object control, py::object window);
    ~Screen();
    py::object m_Window;  // the window outlives the screen
    py::dict m_Cameras;
    COvScreen m_Screen;
};

// The parts of the module, each in its own file.
void BindCore(py::module_& m);
void BindScene(py::module_& m);
void BindFiles(py::module_& m);
void BindCollection(py::module_& m);

}  // namespace ovpy

#endif
