// ov::DrawBands: the threads that draw bands of a screen's canvas.
#include "screen/OvDrawBands.h"

#include <algorithm>
#include <system_error>
#include <typeinfo>

#include "OvVirtual.h"

namespace ov {

bool DrawsPixelsOnly(const COvVirtualObject& object) {
    const std::type_info& type = typeid(object);
    return type == typeid(COvVirtualImageObject) || type == typeid(COvVirtualTextObject) ||
           type == typeid(COvVirtualLineObject) || type == typeid(COvVirtualObject);
}

int DrawThreadsAllowed(int count) {
    // hardware_concurrency may report 0; the max with 1 keeps clamp's upper bound at least 1, so
    // an unknown core count allows one thread.
    const int cores = static_cast<int>(std::min(std::thread::hardware_concurrency(), 64u));
    return std::clamp(count, 1, std::max(cores, 1));
}

DrawBands::~DrawBands() {
    Stop();
}

void DrawBands::Run(int bands, Job job, void* context) {
    // Threads are only ever added. Each starts with the current round, so it sleeps until the
    // increment below publishes work.
    while (static_cast<int>(m_Threads.size()) < bands - 1) {
        try {
            m_Threads.emplace_back(&DrawBands::Work, this, static_cast<int>(m_Threads.size()) + 1,
                                   m_nRound);
        } catch (const std::system_error&) {
            // A thread that cannot be started ends the growth; the bands are cut to the threads
            // that exist.
            break;  // drawn by the threads there are
        }
    }
    // For example, a request for 4 bands with only one extra thread running gives 2 bands.
    bands = std::min(bands, static_cast<int>(m_Threads.size()) + 1);
    if (bands > 1) {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Job = job;
        m_pContext = context;
        m_nBands = bands;
        // Counts only the workers' bands; the caller's band 0 is not waited for.
        m_nPending = bands - 1;
        ++m_nRound;
    }
    m_Wake.notify_all();
    // Band 0 is drawn here, while the workers draw theirs.
    job(context, 0, bands);
    if (bands > 1) {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Done.wait(lock, [this] { return m_nPending == 0; });
    }
}

void DrawBands::Stop() {
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_bStop = true;
    }
    m_Wake.notify_all();
    for (std::thread& thread : m_Threads)
        thread.join();
    m_Threads.clear();
    std::lock_guard<std::mutex> guard(m_Lock);
    // Reset so that a later Run starts fresh threads that do not exit at once.
    m_bStop = false;
}

void DrawBands::Work(int band, unsigned long long round) {
    for (;;) {
        Job job = nullptr;
        void* context = nullptr;
        int bands = 0;
        {
            std::unique_lock<std::mutex> lock(m_Lock);
            m_Wake.wait(lock, [&] { return m_bStop || m_nRound != round; });
            if (m_bStop)
                return;
            // The round is taken so each one is served once, even if spurious wakeups occur.
            round = m_nRound;
            // Workers beyond the band count skip the round and are not counted in m_nPending.
            if (band >= m_nBands)
                continue;  // a frame drawn with fewer bands
            job = m_Job;
            context = m_pContext;
            bands = m_nBands;
        }
        // Runs outside the lock so that all bands draw at the same time.
        job(context, band, bands);
        std::lock_guard<std::mutex> guard(m_Lock);
        if (--m_nPending == 0)
            m_Done.notify_one();
    }
}

}  // namespace ov
