// The module's core: errors, the control and its listeners, the windows, the pump.
#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "Bindings.h"

namespace ovpy {

namespace {

// Maps a library object's address to the wrapper that holds it. The map is a function-local
// static, so it is built on first use. Register overwrites any entry already kept for the same
// address.
std::unordered_map<const void*, void*>& Wrappers() {
    static std::unordered_map<const void*, void*> wrappers;
    return wrappers;
}

// Created once in BindCore and never released. Fail raises instances of it.
PyObject* g_Error = nullptr;  // orvane.Error, alive as long as the process

// Returns None when no wrapper is registered for the library object, because Find then gives null
// and Existing returns None.
template <class W>
py::object Named(const void* library) {
    return Existing(static_cast<W*>(Find(library)));
}

}  // namespace

py::object Existing(const void* wrapper) {
    // Only a Python object that exists: one made here would not own the wrapper, and
    // could outlive it (a wrapper still being built, or one being collected, has none).
    if (wrapper != nullptr) {
        // pybind11's table of live instances, keyed by C++ address. The first match is returned as
        // a new reference to the existing Python object.
        auto range = py::detail::get_internals().registered_instances.equal_range(wrapper);
        if (range.first != range.second)
            return py::reinterpret_borrow<py::object>(
                reinterpret_cast<PyObject*>(range.first->second));
    }
    return py::none();
}

void Register(const void* library, void* wrapper) {
    Wrappers()[library] = wrapper;
}
void Unregister(const void* library) {
    Wrappers().erase(library);
}
void* Find(const void* library) {
    auto it = Wrappers().find(library);
    return it == Wrappers().end() ? nullptr : it->second;
}

Control::Control(unsigned int budget, const std::string* logPath)
    : m_pControl(std::make_unique<COvControl>()) {
    // On failure the control is exited before raising. A log-file failure names the path in the
    // message. Because the constructor throws, the destructor does not run, but m_pControl is
    // still freed as a member.
    const int code = m_pControl->Init(budget, logPath ? logPath->c_str() : nullptr);
    if (code != 0) {
        m_pControl->Exit();
        Raise(code, logPath && code == OV_CONTROL_LOG_FILE_FAILED
                        ? "cannot open the log file " + *logPath
                        : "the library could not start");
    }
    // Listeners are added only after Init succeeds, so a failed constructor leaves none
    // registered.
    m_pControl->AddObjectListener(this);
    m_pControl->AddCameraListener(this);
}

Control::~Control() {
    // Everything initialised with the control held a reference to it: all of it is gone.
    m_pControl->RemoveObjectListener(this);
    m_pControl->RemoveCameraListener(this);
    m_pControl.reset();
}

// Can be called more than once: Exit runs only the first time, and the listener list is cleared on
// every call. The destructor still removes the listeners and deletes the control later.
void Control::Close() {
    if (!m_bClosed)
        m_pControl->Exit();
    m_bClosed = true;
    // Listeners often hold the objects that hold the control: a cycle the collector
    // cannot see through these wrappers.
    m_Listeners.clear();
}

// The log's last line is used only when its code matches the one being raised. Otherwise the
// error's log attribute is empty.
void Control::Raise(int code, const std::string& what) {
    std::string line;
    if (m_pControl && m_pControl->m_pLog) {
        COvString text;
        if (m_pControl->m_pLog->GetLastError(text) == code)
            line = static_cast<const char*>(text);
    }
    Fail(code, what, line);
}

// Fail(5, "cannot write a.png") raises orvane.Error("cannot write a.png (5)") with code set to 5
// and log set. The error is set as Python's pending exception, and error_already_set carries it
// back to Python through pybind11.
void Fail(int code, const std::string& what, const std::string& log) {
    py::object error =
        py::reinterpret_borrow<py::object>(g_Error)(what + " (" + std::to_string(code) + ")");
    error.attr("code") = code;
    error.attr("log") = log;
    PyErr_SetObject(g_Error, error.ptr());
    throw py::error_already_set();
}

py::object Control::Py(COvObject& o) {
    return Named<Object>(&o);
}
py::object Control::Py(COvCamera& c) {
    return Named<Camera>(&c);
}
py::object Control::Py(COvScene& s) {
    return Named<Scene>(&s);
}
py::object Control::Py(COvScreen& s) {
    return Named<Screen>(&s);
}

void Control::Tell(const char* event, py::object subject, py::object where) {
    // A copy: a listener may add or remove listeners.
    const std::vector<py::object> listeners = m_Listeners;
    // A listener receives two arguments when there is no scene or screen, and three otherwise. An
    // exception from one listener is reported as unraisable, and the remaining listeners still
    // run.
    for (const py::object& listener : listeners) {
        try {
            if (where.is_none())
                listener(event, subject);
            else
                listener(event, subject, where);
        } catch (py::error_already_set& e) {
            // The library is below us on the stack: nothing may unwind through it.
            e.discard_as_unraisable(listener);
        }
    }
}

MemoryWindow::MemoryWindow(int width, int height) : COvMemoryWindow(width, height) {
    // The buffer is sized from the size the library reports, not from the arguments. It is width ×
    // height × 3 zero bytes, for example 24 bytes for 4 × 2.
    const COvSize size = GetClientSize();
    m_nWidth = size.width;
    m_nHeight = size.height;
    m_Rgb.assign(static_cast<std::size_t>(m_nWidth) * m_nHeight * 3, 0);
}

// The RGB copy changes only after the base Present succeeds. The picture's rectangle is copied,
// clipped at the window's right and bottom. For example, a picture at x = 90 with width 20 in a
// 100-wide window copies columns 90 to 99. Source rows step by nPitch, and bytes 0 and 2 of each
// pixel swap places to give RGB order.
int MemoryWindow::Present(const COvPicture& p) {
    const int code = COvMemoryWindow::Present(p);
    if (code != 0)
        return code;
    const int right = std::min(p.x + p.width, m_nWidth);
    const int bottom = std::min(p.y + p.height, m_nHeight);
    for (int y = p.y; y < bottom; ++y) {
        const std::uint8_t* src = p.pTop + (y - p.y) * p.nPitch;
        std::uint8_t* dst = &m_Rgb[(static_cast<std::size_t>(y) * m_nWidth + p.x) * 3];
        for (int x = p.x; x < right; ++x, src += 3, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
    }
    return 0;
}

py::array_t<std::uint8_t> MemoryWindow::Pixels() const {
    // Each call returns a new height × width × 3 array, so later presents do not change it. The
    // copy is skipped for an empty buffer.
    py::array_t<std::uint8_t> out({m_nHeight, m_nWidth, 3});
    if (!m_Rgb.empty())
        std::memcpy(out.mutable_data(), m_Rgb.data(), m_Rgb.size());
    return out;
}

namespace {

class SdlWindow : public Window, public COvSdlWindow {
public:
    COvWindow* Get() override { return this; }
};

}  // namespace

void BindCore(py::module_& m) {
    // orvane.Error derives from RuntimeError, so Python code that catches RuntimeError also
    // catches it.
    g_Error = PyErr_NewException("orvane.Error", PyExc_RuntimeError, nullptr);
    py::object error = py::reinterpret_borrow<py::object>(g_Error);
    error.attr("__doc__") =
        "A failure of the library: .code is its status code, .log its log line (may be empty).";
    m.attr("Error") = error;

    py::class_<Control>(m, "Control",
                        "The library's root: its memory budget and log. Use it as a context "
                        "manager; everything made with it keeps it alive.")
        .def(py::init([](unsigned int budget, std::optional<std::string> log) {
                 // The default budget is 64u << 20, which is 67108864 bytes (64 MiB). With
                 // log=None, no log path is passed.
                 return std::make_unique<Control>(budget, log ? &*log : nullptr);
             }),
             py::kw_only(), py::arg("budget") = 64u << 20, py::arg("log") = py::none())
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](Control& c, py::args) { c.Close(); })
        .def("close", &Control::Close,
             "Cancels the loads, empties the cache, closes the log and drops the listeners.")
        .def_property_readonly("closed", &Control::IsClosed)
        .def_property(
            "budget", [](Control&) { return py::none(); },
            [](Control& c, unsigned int bytes) { c.Get()->SetMaxMem(bytes); })
        .def(
            "add_listener",
            [](Control& c, py::object listener) { c.m_Listeners.push_back(listener); },
            "listener(event, subject[, scene_or_screen]) hears every object and camera event.")
        .def("remove_listener", [](Control& c, py::object listener) {
            // Removes only the first listener that is the same object or compares equal. A
            // listener added twice stays once. Raises ValueError if there is no match.
            for (auto it = c.m_Listeners.begin(); it != c.m_Listeners.end(); ++it) {
                if (it->is(listener) || it->equal(listener)) {
                    c.m_Listeners.erase(it);
                    return;
                }
            }
            throw py::value_error("not a listener of this control");
        });

    py::class_<Window>(m, "Window");
    // Registered with Window as its base, so it is accepted wherever a Window is expected.
    py::class_<MemoryWindow, Window>(m, "MemoryWindow", "A window without a display.")
        .def(py::init<int, int>(), py::arg("width"), py::arg("height"))
        .def_property_readonly("size",
                               [](MemoryWindow& w) {
                                   const COvSize s = w.GetClientSize();
                                   return std::make_tuple(s.width, s.height);
                               })
        .def_property_readonly("pixels", &MemoryWindow::Pixels,
                               "A copy of what is shown: height x width x 3, RGB.")
        .def_property_readonly("present_count", &MemoryWindow::GetPresentCount)
        .def("save_png", [](MemoryWindow& w, const std::string& path) {
            const int code = w.SavePng(path.c_str());
            if (code != 0)
                Fail(code, "cannot write " + path);
        });
    py::class_<SdlWindow, Window>(m, "SdlWindow", "A window on the desktop (SDL2).")
        .def(py::init([](const std::string& title, int width, int height) {
                 // If Create fails, orvane.Error is raised and the half-made window is freed by
                 // its unique_ptr.
                 auto w = std::make_unique<SdlWindow>();
                 const int code = w->Create(title.c_str(), width, height);
                 if (code != 0)
                     Fail(code, "cannot open a window");
                 return w;
             }),
             py::arg("title"), py::arg("width"), py::arg("height"))
        .def_property_readonly("close_requested", &SdlWindow::IsCloseRequested)
        .def_property_readonly("is_open", &SdlWindow::IsOpen);

    // Binds the pump directly. With the default ms=0 it runs only what is due now and never waits.
    m.def("pump", &OvPumpMessages, py::arg("ms") = 0,
          "Runs the screens' due timers (waiting up to ms when none is due); the number run.");
    m.def("version", [] { return COvControl::GetVersion(0); });
}

}  // namespace ovpy

PYBIND11_MODULE(orvane, m) {
    m.doc() = "Orvane: scenes of pictures, lines and labels, drawn into windows.";
    // BindCore runs first: it creates orvane.Error, which Fail raises, and registers Control and
    // Window for the bindings that follow.
    ovpy::BindCore(m);
    ovpy::BindScene(m);
    ovpy::BindFiles(m);
    ovpy::BindCollection(m);
}
