// ov::DrawPass: the virtual objects let go while a screen draws.
#include "viewing/OvDrawPass.h"

#include <vector>

#include "OvVirtual.h"

namespace {

thread_local ov::DrawPass* t_pInnermost = nullptr;
// Kept, not shrunk: a pass that lays objects aside does so again.
thread_local std::vector<COvVirtualObject*> t_Retired;

}  // namespace

namespace ov {

DrawPass::DrawPass(const COvScreen* screen) : m_pScreen(screen), m_pOuter(t_pInnermost) {
    t_pInnermost = this;
}

DrawPass::~DrawPass() {
    t_pInnermost = m_pOuter;
    if (m_pOuter != nullptr)
        return;
    // A virtual object's destructor is the client's for its own kinds: take the list
    // first, so that whatever it does cannot disturb this loop.
    std::vector<COvVirtualObject*> retired;
    retired.swap(t_Retired);
    for (COvVirtualObject* object : retired)
        object->Free();
    retired.clear();
    if (t_Retired.empty())
        t_Retired.swap(retired);
}

bool DrawPass::Running(const COvScreen* screen) {
    for (const DrawPass* pass = t_pInnermost; pass != nullptr; pass = pass->m_pOuter) {
        if (pass->m_pScreen == screen)
            return true;
    }
    return false;
}

void DrawPass::Retire(COvVirtualObject* object) {
    if (t_pInnermost == nullptr) {
        object->Free();
        return;
    }
    object->SetObject(nullptr);
    t_Retired.push_back(object);
}

}  // namespace ov
