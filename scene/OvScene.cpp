// COvScene: the container that ties objects to cameras.
#include "OvScene.h"
#include "OvCamera.h"
#include "OvScreen.h"
#include "foundation/OvLifeWatch.h"
#include "foundation/OvListWalk.h"

COvScene::COvScene()
    : m_pControl(nullptr),
      m_Objects(10),
      m_Cameras(10),
      m_pObjectList(std::make_unique<COvObjectList>(&m_Objects)),
      m_pCameraList(std::make_unique<COvCameraList>(&m_Cameras)),
      m_pListWalks(nullptr) {}

COvScene::~COvScene() {
    DetachCameras();
    RemoveAllObjects();
    // A listener may have destroyed the scene from inside one of its own walks.
    ov::ListWalk::Orphan(m_pListWalks);
}

int COvScene::Init(COvControl* control) {
    if (control == nullptr)
        return OV_E_NULL_CONTROL;
    m_pControl = control;
    return 0;
}

// ===========================================================================
// Objects
// ===========================================================================

void COvScene::AddObject(COvObject* obj) {
    if (obj == nullptr || obj->GetScene() == this)
        return;
    if (COvScene* previous = obj->GetScene()) {
        ov::LifeWatch watch(*obj);
        previous->RemoveObject(obj);
        // The listeners of the removal may have destroyed the object or placed it in a
        // scene themselves (this one included): what they did stands.
        if (watch.Gone() || obj->GetScene() != nullptr)
            return;
    }
    obj->m_posInScene = m_Objects.AddTail(obj);
    obj->m_pListedIn = this;
    SceneUpdateOn(1);
    obj->_SetScene(this);
    if (m_pControl)
        m_pControl->OnObjectAdded(*this, *obj);
}

void COvScene::RemoveObject(COvObject* obj) {
    if (obj == nullptr || obj->m_pListedIn != this)
        return;
    obj->_RemoveScene();
    Unlist(obj);
    // NOTE: the scene is done with the object before anyone hears of the removal: a
    // listener may well destroy the object inside its callback.
    for (POSITION p = m_Cameras.GetHeadPosition(); p;)
        m_Cameras.GetNext(p)->_RemoveObject(obj);
    SceneUpdateOn(1);
    if (m_pControl)
        m_pControl->OnObjectRemoved(*this, *obj);
}

void COvScene::Unlist(COvObject* obj) {
    ov::ListWalk::Unlink(m_pListWalks, m_Objects, obj->m_posInScene);
    obj->m_pListedIn = nullptr;
    obj->m_posInScene = nullptr;
}

void COvScene::RemoveAllObjects() {
    if (!m_Objects.IsEmpty()) {
        for (POSITION p = m_Cameras.GetHeadPosition(); p;) {
            m_Cameras.GetNext(p)->_RemoveObject(nullptr);
        }
    }
    // The objects that are here now leave; what the listeners add meanwhile stays.
    ov::ListWalk walk(*this, m_Objects);
    for (POSITION pos; (pos = walk.Previous()) != nullptr;) {
        COvObject* obj = m_Objects.GetAt(pos);
        Unlist(obj);
        obj->_RemoveScene();
        if (m_pControl)
            m_pControl->OnObjectRemoved(*this, *obj);
        if (walk.Orphaned())
            return;
    }
    SceneUpdateOn(1);
}

// ===========================================================================
// Cameras
// ===========================================================================

void COvScene::AddCamera(COvCamera* cam) {
    if (cam == nullptr || cam->GetScene() == this)
        return;
    if (COvScene* previous = cam->GetScene()) {
        ov::LifeWatch watch(*cam);
        previous->RemoveCamera(cam);
        // As for objects: a listener's destruction or placement of the camera stands.
        if (watch.Gone() || cam->GetScene() != nullptr)
            return;
    }
    m_Cameras.AddTail(cam);
    cam->_SetScene(this);
    if (m_pControl)
        m_pControl->OnCameraAddedToScene(*this, *cam);
}

void COvScene::RemoveCamera(COvCamera* cam) {
    POSITION pos = cam ? m_Cameras.Find(cam) : nullptr;
    if (pos == nullptr)
        return;
    ov::ListWalk::Unlink(m_pListWalks, m_Cameras, pos);
    cam->_RemoveScene();
    if (m_pControl)
        m_pControl->OnCameraRemovedFromScene(*this, *cam);
}

void COvScene::RemoveAllCameras() {
    DetachCameras();
}

bool COvScene::DetachCameras() {
    // As for objects: the cameras that are here now leave, what is added meanwhile stays.
    ov::ListWalk walk(*this, m_Cameras);
    for (POSITION pos; (pos = walk.Previous()) != nullptr;) {
        COvCamera* cam = m_Cameras.GetAt(pos);
        ov::ListWalk::Unlink(m_pListWalks, m_Cameras, pos);
        cam->_RemoveScene();
        if (m_pControl)
            m_pControl->OnCameraRemovedFromScene(*this, *cam);
        if (walk.Orphaned())
            return false;
    }
    return true;
}

// ===========================================================================
// Updates
// ===========================================================================

void COvScene::SceneUpdateOn(int flag) {
    for (POSITION p = m_Cameras.GetHeadPosition(); p;)
        m_Cameras.GetNext(p)->CameraUpdateOn(flag);
}

void COvScene::UpdateCamera() {
    RunCameras(false);
}

void COvScene::Update() {
    RunCameras(true);
}

void COvScene::RunCameras(bool redraw) {
    // The callbacks of the cameras' updates and draws may remove cameras, the scene
    // included: the walk skips what left, and stops when the scene is gone.
    ov::ListWalk walk(*this, m_Cameras);
    for (POSITION pos; (pos = walk.Next()) != nullptr;) {
        COvCamera* cam = m_Cameras.GetAt(pos);
        // A refused update (the camera's view is being built or drawn) leaves its
        // screen to the pass that runs.
        const int rc = cam->UpdateObject();
        if (walk.Orphaned())
            return;
        if (!redraw || rc != 0 || walk.Left())
            continue;
        if (COvScreen* screen = cam->GetScreen())
            screen->Update();
    }
}

void COvScene::Exit() {
    if (DetachCameras())
        RemoveAllObjects();
}
