#include "data/OvStreamCreatorList.h"

#include <algorithm>
#include <climits>
#include <new>

#include "QrAbortable.h"
#include "QrHttp.h"

namespace {

constexpr int kNotAdded = -1;

// True when creator is a web creator and name one of its names: a null stream from
// it is then a failed load, not a name left to the others.
bool TakesName(CQrStreamCreator* creator, const char* name) {
    return CQrHttpStreamCreator::IsHttpName(name) &&
           dynamic_cast<CQrHttpStreamCreator*>(creator) != nullptr;
}

// Room for one more creator, growing by the list's rule; false when it cannot grow
// (no memory, or indexes past the int range).
bool MakeRoom(std::vector<CQrStreamCreator*>& creators) {
    const std::size_t room = creators.capacity();
    if (creators.size() < room)
        return true;
    if (room > static_cast<std::size_t>(INT_MAX - 100) / 2)
        return false;
    try {
        creators.reserve(2 * room + 100);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

COvStreamCreatorList::COvStreamCreatorList() = default;

COvStreamCreatorList::~COvStreamCreatorList() {
    // NOTE: Free() may delete the creator; one added twice is freed once.
    for (auto it = m_ppCreators.begin(); it != m_ppCreators.end(); ++it) {
        if (std::find(m_ppCreators.begin(), it, *it) == it)
            (*it)->Free();
    }
}

int COvStreamCreatorList::Add(CQrStreamCreator* creator) {
    if (creator == nullptr)
        return kNotAdded;
    if (!MakeRoom(m_ppCreators)) {
        if (std::find(m_ppCreators.begin(), m_ppCreators.end(), creator) == m_ppCreators.end())
            creator->Free();
        return kNotAdded;
    }
    m_ppCreators.push_back(creator);
    return static_cast<int>(m_ppCreators.size() - 1);
}

void COvStreamCreatorList::AbortStreams() {
    for (CQrStreamCreator* creator : m_ppCreators) {
        if (auto* abortable = dynamic_cast<CQrAbortable*>(creator))
            abortable->AbortStreams();
    }
}

CQrReadStream* COvStreamCreatorList::OpenStream(const char* name, CQrStreamCreator** creator) {
    for (CQrStreamCreator* client : m_ppCreators) {
        if (CQrReadStream* stream = client->CreateStream(name)) {
            *creator = client;
            SetRefused(name, false);
            return stream;
        }
        if (TakesName(client, name)) {
            *creator = client;
            SetRefused(name, true);
            return nullptr;
        }
    }
    *creator = &m_FileCreator;
    SetRefused(name, false);
    return m_FileCreator.CreateStream(name);
}

bool COvStreamCreatorList::IsRefused(const char* name) const {
    if (name == nullptr || m_nRefused.load(std::memory_order_acquire) == 0)
        return false;
    std::lock_guard<std::mutex> guard(m_RefusedLock);
    return m_Refused.count(name) != 0;
}

void COvStreamCreatorList::SetRefused(const char* name, bool refused) {
    if (name == nullptr || (!refused && m_nRefused.load(std::memory_order_acquire) == 0))
        return;
    std::lock_guard<std::mutex> guard(m_RefusedLock);
    try {
        if (refused)
            m_Refused.insert(name);
        else
            m_Refused.erase(name);
    } catch (const std::bad_alloc&) {
        // Unremembered, the failure is only reported once more by the caller.
    }
    m_nRefused.store(m_Refused.size(), std::memory_order_release);
}
