// The stream creators of the memory manager: the client's, then the built-in file
// creator.
#ifndef ORVANE_DATA_OVSTREAMCREATORLIST_H
#define ORVANE_DATA_OVSTREAMCREATORLIST_H

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "Quorra.h"

class COvStreamCreatorList {
public:
    COvStreamCreatorList();
    COvStreamCreatorList(const COvStreamCreatorList&) = delete;
    COvStreamCreatorList& operator=(const COvStreamCreatorList&) = delete;
    // Frees every client creator once, in the order first added.
    virtual ~COvStreamCreatorList();

    // Appends a creator (the list owns it from now on) and returns its index. The
    // same creator may be added twice. Room grows to 2 x room + 100 slots: 100, 300,
    // 700, ... -1 when creator is null or the list cannot grow; a creator handed over
    // but not taken is freed then, unless the list already holds it.
    int Add(CQrStreamCreator* creator);
    // The first stream that a client creator gives for name, else the file creator's
    // (null or not). *creator receives the creator that must free the stream. A web
    // name that a web creator took and could not load is not asked further: it is no
    // path, and a file that happens to lie at it must not stand in for it.
    CQrReadStream* OpenStream(const char* name, CQrStreamCreator** creator);
    // True when the last OpenStream of name failed in a web creator that took it. That
    // creator reports its own failures; its callers need not report them again.
    bool IsRefused(const char* name) const;

    // Tells every client creator that can abort its streams (CQrAbortable) to end the
    // loads in progress and refuse new ones; used when the data layer shuts down.
    void AbortStreams();

    // Slots allocated so far.
    std::size_t GetCapacity() const { return m_ppCreators.capacity(); }
    // The built-in creator, asked last.
    const CQrStreamCreator* GetFileCreator() const { return &m_FileCreator; }

private:
    void SetRefused(const char* name, bool refused);

    std::vector<CQrStreamCreator*> m_ppCreators;
    CQrFileStreamCreator m_FileCreator;
    // Names whose last open a web creator refused; the count lets the loads of every
    // other name pass without taking the lock.
    mutable std::mutex m_RefusedLock;
    std::unordered_set<std::string> m_Refused;
    std::atomic<std::size_t> m_nRefused{0};
};

#endif
