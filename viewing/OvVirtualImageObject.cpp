// COvVirtualImageObject: draws an image object's picture, fetched for its box's size.
#include "OvScene.h"
#include "OvVirtual.h"
#include "Pixmere.h"
#include "data/OvLockCount.h"
#include "foundation/OvReport.h"
#include "viewing/OvBoxFrame.h"

namespace {

// The outline shown while a picture has no data yet.
constexpr CPxRGB kPlaceholder{43, 43, 43};

}  // namespace

COvVirtualImageObject::COvVirtualImageObject() : m_pMemData(nullptr) {}

COvVirtualImageObject::COvVirtualImageObject(const COvVirtualImageObject& other)
    : COvVirtualObject(other), m_pMemData(other.m_pMemData) {
    if (m_pMemData != nullptr)
        OvLockAdd(m_pMemData);
}

// Self-assignment is skipped because ReleaseData would clear m_pMemData before it is copied back
// from the same object.
COvVirtualImageObject& COvVirtualImageObject::operator=(const COvVirtualImageObject& other) {
    if (this != &other) {
        // This object's own lock is released before the base and the data are overwritten, so each
        // instance owns exactly one lock on whatever it points at.
        ReleaseData();
        COvVirtualObject::operator=(other);
        m_pMemData = other.m_pMemData;
        if (m_pMemData != nullptr)
            OvLockAdd(m_pMemData);
    }
    return *this;
}

COvVirtualImageObject::~COvVirtualImageObject() {
    ReleaseData();
}

// Clearing the pointer makes a second call a no-op, so UnPrepareDraw followed by the destructor
// releases only once.
void COvVirtualImageObject::ReleaseData() {
    if (m_pMemData == nullptr)
        return;
    if (m_pControl != nullptr)
        m_pControl->UnLockData(m_pMemData);
    m_pMemData = nullptr;
}

int COvVirtualImageObject::PrepareDraw() {
    // A pass whose UnPrepareDraw never came (the object was hidden in between) must
    // not keep its lock for ever.
    ReleaseData();
    auto* image = dynamic_cast<COvImageObject*>(m_pObject);
    if (image == nullptr)
        return 0;
    const int rc = image->GetImage(m_Size, &m_pMemData);
    // A failing GetImage that still handed back data counts as success: the lock is kept and that
    // data is drawn.
    if (rc < 0 && m_pMemData != nullptr)
        return 0;
    return rc;
}

int COvVirtualImageObject::Draw(CPxCanvas24* canvas, CPx2DPoint topLeft) {
    if (canvas == nullptr || m_pObject == nullptr)
        return 0;
    const int rc = DrawPicture(canvas, topLeft);
    // Success and the placeholder code pass through unchanged; any other code from DrawImage
    // releases the data and is reported.
    return rc == 0 || rc == OV_VIRTUAL_NO_PICTURE ? rc : PictureFailed(rc);
}

int COvVirtualImageObject::DrawPicture(CPxCanvas24* canvas, CPx2DPoint topLeft) const {
    // Without data, a one-pixel grey outline marks the box instead.
    if (m_pMemData == nullptr || m_pMemData->m_pData == nullptr) {
        ov::DrawBoxFrame(canvas, topLeft, m_Size, 1, kPlaceholder);
        return OV_VIRTUAL_NO_PICTURE;
    }
    auto* picture = static_cast<CPxImageData24*>(m_pMemData->m_pData);
    const int rc = canvas->DrawImage(picture, topLeft.x, topLeft.y, m_Size.width, m_Size.height);
    if (rc != 0)
        return rc;
    // The frame is drawn after the picture so it sits on top of the image's edges.
    if (m_nFrameSize > 0)
        ov::DrawBoxFrame(canvas, topLeft, m_Size, m_nFrameSize, m_pObject->GetFrame().m_Color);
    return 0;
}

int COvVirtualImageObject::PictureFailed(int code) {
    // The lock is released as soon as drawing fails, rather than held until UnPrepareDraw.
    ReleaseData();
    return ov::Report(m_pControl, "COvVirtualImageObject", "Draw", code, "pCanvas->draw_object",
                      ov::kPassedOn);
}

void COvVirtualImageObject::UnPrepareDraw() {
    ReleaseData();
}
