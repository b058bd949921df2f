// ov::DrawPass: the virtual objects let go while a screen draws.
#include "viewing/OvDrawPass.h"

#include <new>
#include <vector>

#include "OvControl.h"
#include "OvVirtual.h"

namespace ov {

DrawPass::DrawPass(COvControl* control, const COvScreen* screen)
    : m_pControl(control), m_pScreen(screen), m_pOuter(nullptr) {
    if (m_pControl == nullptr)
        return;
    m_pOuter = m_pControl->m_pDrawPass;
    m_pControl->m_pDrawPass = this;
}

DrawPass::~DrawPass() {
    if (m_pControl == nullptr)
        return;
    m_pControl->m_pDrawPass = m_pOuter;
    if (m_pOuter == nullptr)
        FreeRetired(*m_pControl);
}

void DrawPass::FreeRetired(COvControl& control) {
    // A virtual object's destructor is the client's for its own kinds: take the list
    // first, so that whatever it does cannot disturb this loop.
    std::vector<COvVirtualObject*> retired;
    retired.swap(control.m_RetiredVirtual);
    for (COvVirtualObject* object : retired)
        object->Free();
    // Kept, not shrunk: a pass that lays objects aside does so again.
    retired.clear();
    if (control.m_RetiredVirtual.empty())
        control.m_RetiredVirtual.swap(retired);
}

bool DrawPass::Running(const COvControl* control, const COvScreen* screen) {
    if (control == nullptr)
        return false;
    for (const DrawPass* pass = control->m_pDrawPass; pass != nullptr; pass = pass->m_pOuter) {
        if (pass->m_pScreen == screen)
            return true;
    }
    return false;
}

void DrawPass::Retire(COvControl* control, COvVirtualObject* object) {
    if (control == nullptr || control->m_pDrawPass == nullptr) {
        object->Free();
        return;
    }
    object->SetObject(nullptr);
    try {
        control->m_RetiredVirtual.push_back(object);
    } catch (const std::bad_alloc&) {
        // NOTE: leaked rather than freed under a draw that may still hold it.
    }
}

}  // namespace ov
