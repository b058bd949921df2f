// Picture collections: folders scanned into pictures, laid out as scene objects.
#include <OvCollection.h>

#include "Bindings.h"

namespace ovpy {

namespace {

// The collection's objects in a scene; the scene stays alive as long as they are in it.
class CollectionScene : public Owned {
public:
    // The scene is held as a Python object so that it stays alive while the laid-out objects are
    // in it. The Owned base, which holds the control, is destroyed after all members.
    CollectionScene(py::object control, py::object scene)
        : Owned(std::move(control)), m_Scene(std::move(scene)) {}
    py::object m_Scene;
    // Declared after m_Scene, so it is destroyed first, while the scene it placed objects in is
    // still held.
    COvCollectionScene m_Objects;
};

// Returns the zero-based position of name among names, compared exactly and case-sensitively:
// "ring" in {"wall", "ring", "timeline"} gives 1. A name not in the list raises ValueError, for
// example: unknown layout "grid".
int Choice(const std::string& name, std::initializer_list<const char*> names, const char* what) {
    int index = 0;
    for (const char* n : names) {
        if (name == n)
            return index;
        ++index;
    }
    throw py::value_error(std::string("unknown ") + what + " \"" + name + "\"");
}

}  // namespace

void BindCollection(py::module_& m) {
    py::class_<COvCollection>(m, "Collection", "Pictures found in files and folders.")
        .def(py::init([](py::args paths) {
            auto c = std::make_unique<COvCollection>();
            for (const py::handle& path : paths) {
                const std::string p = py::str(path);
                if (c->Add(p.c_str()) != 0)
                    Fail(OV_COLLECTION_E_ARGUMENT, "cannot scan \"" + p + "\"");
            }
            c->Sort();
            return c;
        }))
        .def(
            "add",
            [](COvCollection& c, const std::string& path) {
                if (c.Add(path.c_str()) != 0)
                    Fail(OV_COLLECTION_E_ARGUMENT, "cannot scan \"" + path + "\"");
                // Sorts again after every add, so paths keeps the order the constructor gave.
                c.Sort();
            },
            "Adds the picture, or every picture in and below the folder; sorted by date.")
        .def("__len__", [](COvCollection& c) { return c.GetPictures().size(); })
        .def_property_readonly("paths",
                               [](COvCollection& c) {
                                   std::vector<std::string> paths;
                                   // Builds a new list on each access; changing it does not change
                                   // the collection.
                                   for (const COvPhoto& p : c.GetPictures())
                                       paths.push_back(p.m_strPath);
                                   return paths;
                               })
        .def_property_readonly("notes", [](COvCollection& c) {
            std::vector<std::tuple<std::string, std::string>> notes;
            // Each note becomes a (path, reason text) pair.
            for (const COvScanNote& n : c.GetNotes())
                notes.emplace_back(n.m_strPath, OvScanReasonText(n.m_nReason));
            return notes;
        });

    py::class_<CollectionScene>(m, "CollectionScene",
                                "A collection laid out in a scene, one picture object each.")
        .def(py::init([](py::object control, py::object scene, const COvCollection& pictures,
                         const std::string& layout, const std::string& labels, double cell,
                         double gap, int columns, std::optional<std::string> thumbnails) {
                 // The wrapper is built first so that it holds the control. Owned raises TypeError
                 // when control is None.
                 auto w = std::make_unique<CollectionScene>(control, scene);
                 // The version creator is added once per control. Only the first CollectionScene
                 // made with a control uses its thumbnails argument; later ones ignore it.
                 if (!w->m_pOwner->m_bVersions) {
                     w->m_pOwner->Get()->AddStreamCreator(new COvVersionCreator(
                         thumbnails ? thumbnails->c_str() : nullptr, w->m_pOwner->Get()));
                     w->m_pOwner->m_bVersions = true;
                 }
                 COvLayoutOptions options;
                 options.m_nLayout = Choice(layout, {"wall", "ring", "timeline"}, "layout");
                 options.m_nLabels = Choice(labels, {"none", "name", "date"}, "labels");
                 options.m_dCell = cell;
                 options.m_dGap = gap;
                 options.m_nColumns = columns;
                 // cast<Scene&> raises if scene is not an orvane Scene. A non-zero code from Init
                 // is raised as orvane.Error, and the unique_ptr w frees the wrapper.
                 w->m_pOwner->Check(
                     w->m_Objects.Init(w->m_pOwner->Get(), &scene.cast<Scene&>().m_Scene,
                                       pictures.GetPictures(), options),
                     "cannot lay out the collection");
                 return w;
             }),
             py::arg("control"), py::arg("scene"), py::arg("collection"), py::kw_only(),
             py::arg("layout") = "wall", py::arg("labels") = "none", py::arg("cell") = 100.0,
             py::arg("gap") = 10.0, py::arg("columns") = 0, py::arg("thumbnails") = py::none())
        .def("__len__", [](CollectionScene& s) { return s.m_Objects.GetImages().size(); })
        .def_property_readonly("camera_start", [](CollectionScene& s) {
            // Returns a new dict: position, forward and up as (x, y, z) tuples, plus range.
            const COvCameraStart& c = s.m_Objects.GetCameraStart();
            py::dict start;
            start["position"] = FromPoint(c.m_Pos);
            start["forward"] = FromPoint(c.m_Forward);
            start["up"] = FromPoint(c.m_Up);
            start["range"] = c.m_nRange;
            return start;
        });
}

}  // namespace ovpy
