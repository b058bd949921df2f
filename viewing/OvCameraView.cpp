// COvCamera: the update that culls the scene's objects and builds their virtual
// objects, and the withdrawal of virtual objects whose object left the scene.
#include <new>

#include "OvCamera.h"
#include "OvScene.h"
#include "OvScreen.h"
#include "OvVirtual.h"
#include "foundation/OvLifeWatch.h"
#include "foundation/OvListWalk.h"
#include "foundation/OvReport.h"
#include "viewing/OvDrawPass.h"

namespace {

// How many objects ahead of the one being culled the camera asks the memory for.
// NOTE: the screen test of each object asks the window for its size, which may take
// a lock and so keeps the processor from running ahead into the next objects by
// itself: in a large scene each object would wait for its own trip to memory.
constexpr int kPrefetchDistance = 8;

// A screen drawing may hold them: they are freed once it is done.
void FreeAll(COvControl* control, CPtrList& list) {
    while (!list.IsEmpty())
        ov::DrawPass::Retire(control, static_cast<COvVirtualObject*>(list.RemoveHead()));
}

}  // namespace

void COvCamera::RemoveVirtualObject() {
    if (!m_VirtualObjects.IsEmpty())
        ++m_nViewVersion;
    if (m_bViewIndexed) {
        m_ViewIndex.clear();
        m_bViewIndexed = false;
    }
    FreeAll(m_pControl, m_VirtualObjects);
    FreeAll(m_pControl, m_RetiredObjects);
}

bool COvCamera::IndexView() {
    m_ViewIndex.clear();
    m_ViewIndex.reserve(static_cast<std::size_t>(m_VirtualObjects.GetCount()));
    for (POSITION pos = m_VirtualObjects.GetHeadPosition(); pos;) {
        const POSITION here = pos;
        const auto* v = static_cast<COvVirtualObject*>(m_VirtualObjects.GetNext(pos));
        if (!m_ViewIndex.emplace(v->m_pObject, here).second) {
            m_ViewIndex.clear();
            return false;
        }
    }
    m_bViewIndexed = true;
    return true;
}

void COvCamera::Retire(bool all, const COvObject* object) {
    if (!all) {
        // Failures to index (no memory, or an object seen twice) fall back to the walk.
        bool indexed = m_bViewIndexed;
        try {
            indexed = indexed || IndexView();
        } catch (const std::bad_alloc&) {
            m_ViewIndex.clear();
            indexed = false;
        }
        if (indexed) {
            const auto it = m_ViewIndex.find(object);
            if (it == m_ViewIndex.end())
                return;
            const POSITION here = it->second;
            m_ViewIndex.erase(it);
            auto* v = static_cast<COvVirtualObject*>(m_VirtualObjects.GetAt(here));
            v->SetObject(nullptr);
            m_VirtualObjects.RemoveAt(here);
            m_RetiredObjects.AddTail(v);
            m_bUpdated = 1;
            ++m_nViewVersion;
            return;
        }
    }
    if (m_bViewIndexed) {
        m_ViewIndex.clear();
        m_bViewIndexed = false;
    }
    for (POSITION pos = m_VirtualObjects.GetHeadPosition(); pos;) {
        const POSITION here = pos;
        auto* v = static_cast<COvVirtualObject*>(m_VirtualObjects.GetNext(pos));
        if (!all && v->m_pObject != object)
            continue;
        v->SetObject(nullptr);
        m_VirtualObjects.RemoveAt(here);
        m_RetiredObjects.AddTail(v);
        m_bUpdated = 1;
        ++m_nViewVersion;
    }
}

int COvCamera::UpdateObject() {
    // A second update inside the first would free what the first is building, and one
    // while the screen draws what the screen is drawing: both wait for the next.
    if (m_bBuilding) {
        return ov::Report(m_pControl, "COvCamera", "UpdateObject", OV_CAMERA_BUSY,
                          "inside its own update", ov::kFoundHere);
    }
    if (m_pScreen != nullptr && ov::DrawPass::Running(m_pControl, m_pScreen)) {
        return ov::Report(m_pControl, "COvCamera", "UpdateObject", OV_CAMERA_BUSY,
                          "while its screen draws", ov::kFoundHere);
    }
    COvScene* const scene = m_pScene;
    RemoveVirtualObject();
    if (scene == nullptr)
        return 0;
    m_bUpdated = 1;
    // Without a transformation (never initialised, or exited) there is nothing to
    // project with, and without a screen nothing to project onto: the view is empty.
    if (m_pTransformation == nullptr || m_pScreen == nullptr)
        return 0;
    m_pTransformation->SetCamera(m_Pos, m_Forward, m_Upward, m_Side, m_pScreen);
    m_bBuilding = true;
    const bool here = BuildView(scene);
    if (here) {
        m_bBuilding = false;
        ++m_nViewVersion;
    }
    return 0;
}

bool COvCamera::BuildView(COvScene* scene) {
    const CTypedPtrList<CPtrList, COvObject*>& objects = scene->m_Objects;
    ov::ListWalk walk(*scene, objects);
    POSITION ahead = objects.GetHeadPosition();
    for (int i = 0; i < kPrefetchDistance && ahead != nullptr; ++i)
        objects.GetNext(ahead);
    walk.SetAhead(ahead);

    // What the client's code may have done in a call-out: destroyed the camera, taken
    // it out of its scene or off its screen, or exited it.
    ov::LifeWatch watch(*this);
    const auto broken = [&] {
        return watch.Gone() || m_pScene != scene || m_pScreen == nullptr ||
               m_pTransformation == nullptr;
    };

    for (POSITION pos; (pos = walk.Next()) != nullptr;) {
        if (POSITION next = walk.Ahead()) {
            __builtin_prefetch(&objects.GetNext(next)->GetPos());
            walk.SetAhead(next);
        }
        COvObject* object = objects.GetAt(pos);
        COv3DPoint q{0.0, 0.0, 0.0};
        CPx2DPoint p{0, 0};
        COvSize size{0, 0};
        m_pTransformation->SceneToCamera(object->GetPos(), &q);
        if (m_pTransformation->CameraToScreen(q, &p) != 0)
            continue;
        if (m_pTransformation->GetSize(q, object->GetSize(), &size) != 0)
            continue;

        const COvFrameStyle& frame = object->GetFrame();
        int frameWidth = frame.m_nWidth;
        if (frame.m_bScaled) {
            const double w = frame.m_nWidth;
            COvSize projected{0, 0};
            if (m_pTransformation->GetSize(q, COvSize3D{w, w}, &projected) != 0) {
                frameWidth = 1;
            } else if (projected.width == 0 && frame.m_nWidth != 0) {
                frameWidth = 1;
            } else {
                frameWidth = projected.width;
            }
        }

        // After each call-out: an object that left the scene is not touched again.
        const int hidden = IsView(q, p, size);
        if (broken())
            return !watch.Gone();
        if (walk.Left())
            continue;
        if (hidden) {
            object->OutScreen();
            if (broken())
                return !watch.Gone();
            if (!walk.Left())
                object->SetOutScreen(0);
            continue;
        }
        object->SetOutScreen(1);
        COvVirtualObject* v = object->MakeVirtualObject();
        int rc = -1;
        if (v != nullptr && !broken() && !walk.Left())
            rc = v->Init(m_pControl, this, object, q, p, size, frameWidth, m_pTransformation);
        if (rc != 0 || broken() || walk.Left()) {
            // Never shown, so freed at once.
            if (v != nullptr)
                v->Free();
            if (broken())
                return !watch.Gone();
            continue;
        }
        m_VirtualObjects.AddTail(v);
        m_bViewIndexed = false;
    }
    return true;
}

// 1 when the object is not seen, 0 when it is.
int COvCamera::IsView(const COv3DPoint& q, const CPx2DPoint& p, const COvSize& size) {
    if (size.width <= 0 || size.height <= 0)
        return 1;
    if (q.z > static_cast<double>(m_nRange))
        return 1;
    if (m_pScreen == nullptr)
        return 0;
    CPx2DPoint point = p;
    COvSize box = size;
    if (m_pScreen->IsObjectIn(q.z, &point, &box))
        return 1;
    if (IsObjectVisible(m_pScreen->GetSize(), p, size, q.z))
        return 1;
    return 0;
}

int COvCamera::Update() {
    const int rc = UpdateObject();
    if (rc != 0)
        return rc;
    if (m_pScreen)
        m_pScreen->Update();
    return 0;
}

void COvCamera::UpdateScreen() {
    if (m_pScreen)
        m_pScreen->UpdateCanvas();
}
