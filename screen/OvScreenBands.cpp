// The screen's draw threads: the shown objects drawn in horizontal bands of the canvas.
#include <algorithm>
#include <new>
#include <typeinfo>
#include <utility>
#include <vector>

#include "OvScreen.h"
#include "OvVirtual.h"
#include "Pixmere.h"
#include "foundation/OvReport.h"
#include "screen/OvDrawBands.h"
#include "screen/OvImageDraw.h"

namespace {

bool IsPicture(const COvVirtualObject& object) {
    const std::type_info& type = typeid(object);
    return type == typeid(COvVirtualImageObject) || type == typeid(COvVirtualTextObject);
}

}  // namespace

void COvScreen::SetDrawThreads(int count) {
    m_nDrawThreads = ov::DrawThreadsAllowed(count);
    // Threads beyond the new count are not kept asleep for nothing.
    if (m_pBands != nullptr && m_pBands->Threads() > m_nDrawThreads - 1)
        m_pBands->Stop();
}

int COvScreen::GetDrawThreads() const {
    return m_nDrawThreads;
}

bool COvScreen::DrawBanded() {
    const CPxCanvas24* canvas = m_pDrawWindow != nullptr ? m_pDrawWindow->m_pCanvas.get() : nullptr;
    const CPxImageData24* image = canvas != nullptr ? canvas->GetImage() : nullptr;
    if (image == nullptr || image->GetHeight() < 2)
        return false;
    const int count = std::min(m_nDrawThreads, image->GetHeight());
    std::vector<std::pair<std::size_t, int>> failures;
    try {
        if (m_pBands == nullptr)
            m_pBands = std::make_unique<ov::DrawBands>();
        ov::DrawBands& bands = *m_pBands;
        bands.entries.clear();
        for (std::size_t i = 0; i < m_ppDisplayed.size(); ++i) {
            COvVirtualObject* object = m_ppDisplayed[i];
            if (m_Prepared[i] == 0 || !object->IsShown())
                continue;
            // A client's kind is drawn as it always was, on this thread.
            if (!ov::DrawsPixelsOnly(*object))
                return false;
            bands.entries.push_back(ov::DrawBands::Entry{object, TopLeftOf(object)});
        }
        // Room for every failure, so that the bands never allocate.
        bands.failed.resize(static_cast<std::size_t>(count));
        for (std::vector<int>& failed : bands.failed) {
            failed.clear();
            failed.reserve(2 * bands.entries.size());
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    ov::DrawBands& bands = *m_pBands;
    bands.Run(count, &COvScreen::DrawBand, this);
    m_bClearInBands = false;

    // A picture that could not be drawn (its scaler found no memory, in some band) is
    // given back and logged once, here, as its own Draw would have.
    for (const std::vector<int>& failed : bands.failed) {
        for (std::size_t k = 0; k + 1 < failed.size(); k += 2) {
            try {
                failures.emplace_back(static_cast<std::size_t>(failed[k]), failed[k + 1]);
            } catch (const std::bad_alloc&) {
                break;
            }
        }
    }
    if (failures.empty())
        return true;
    std::sort(failures.begin(), failures.end());
    std::vector<COvVirtualObject*> failedObjects;
    failures.erase(std::unique(failures.begin(), failures.end(),
                               [](const auto& a, const auto& b) { return a.first == b.first; }),
                   failures.end());
    // The log may call back into the client, who may end this screen: read no member
    // after the first report.
    for (const auto& failure : failures) {
        try {
            failedObjects.push_back(bands.entries[failure.first].object);
        } catch (const std::bad_alloc&) {
            failedObjects.push_back(nullptr);
        }
    }
    for (std::size_t k = 0; k < failures.size(); ++k) {
        auto* picture = static_cast<COvVirtualImageObject*>(failedObjects[k]);
        if (picture == nullptr)
            continue;
        const int rc = picture->PictureFailed(failures[k].second);
        if (typeid(*picture) == typeid(COvVirtualTextObject)) {
            ov::Report(picture->m_pControl, "COvVirtualTextObject", "Draw", rc,
                       "COvVirtualImageObject::Draw", ov::kPassedOn);
        }
    }
    return true;
}

void COvScreen::DrawBand(void* context, int band, int bands) {
    const COvScreen& screen = *static_cast<const COvScreen*>(context);
    ov::DrawBands& pool = *screen.m_pBands;
    const CPxCanvas24& canvas = *screen.m_pDrawWindow->m_pCanvas;
    const long long height = canvas.GetImage()->GetHeight();
    const int top = static_cast<int>(height * band / bands);
    const int bottom = static_cast<int>(height * (band + 1) / bands);
    if (screen.m_bClearInBands)
        screen.m_pDrawWindow->ClearRows(top, bottom);
    // The band within whatever limit the canvas already has.
    CPxCanvas24 part(canvas);
    part.SetClip(canvas.m_nClipLeft, std::max(canvas.m_nClipTop, top), canvas.m_nClipRight,
                 std::min(canvas.m_nClipBottom, bottom));
    std::vector<int>& failed = pool.failed[static_cast<std::size_t>(band)];
    for (std::size_t i = 0; i < pool.entries.size(); ++i) {
        const ov::DrawBands::Entry& entry = pool.entries[i];
        if (!IsPicture(*entry.object)) {
            entry.object->Draw(&part, entry.topLeft);
            continue;
        }
        const auto* picture = static_cast<const COvVirtualImageObject*>(entry.object);
        const int rc = picture->DrawPicture(&part, entry.topLeft);
        if (rc != 0 && rc != OV_VIRTUAL_NO_PICTURE) {
            failed.push_back(static_cast<int>(i));
            failed.push_back(rc);
        }
    }
}
