// The threads of a screen that draw its objects in horizontal bands of the canvas.
#ifndef ORVANE_SCREEN_OVDRAWBANDS_H
#define ORVANE_SCREEN_OVDRAWBANDS_H

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "OvTypes.h"

class COvVirtualObject;

namespace ov {

// True for the library's own virtual objects, which draw pictures, lines, triangles and
// frames only, never reach the depth buffer and never call out of the library; a
// subclass may do anything.
bool DrawsPixelsOnly(const COvVirtualObject& object);

// The number of draw threads a screen may use: count clamped into 1..the machine's cores.
int DrawThreadsAllowed(int count);

// A small pool that runs one job per band: band 0 on the caller's thread, the others on
// threads started at the first run that needs them and kept, asleep, until Stop. They
// run at normal priority and only while a frame draws; the loading threads run below
// normal, so a frame being drawn is not held up by decoding, and decoding takes the
// cores between frames.
class DrawBands {
public:
    // Draws band `band` of `bands`; must not throw.
    using Job = void (*)(void* context, int band, int bands);
    // One object of the frame, as the bands draw it.
    struct Entry {
        COvVirtualObject* object;
        CPx2DPoint topLeft;
    };

    DrawBands() = default;
    ~DrawBands();
    DrawBands(const DrawBands&) = delete;
    DrawBands& operator=(const DrawBands&) = delete;

    // Runs job for bands 0..bands-1 at once and returns when all are done. Fewer bands
    // run when threads cannot be had; the job is told how many.
    void Run(int bands, Job job, void* context);
    // Ends and joins the threads.
    void Stop();
    int Threads() const { return static_cast<int>(m_Threads.size()); }

    // The frame's objects, far to near, kept between frames so that drawing allocates
    // nothing once the list has grown.
    std::vector<Entry> entries;
    // Per band, the entries whose picture could not be drawn and the code, in pairs.
    std::vector<std::vector<int>> failed;

private:
    void Work(int band, unsigned long long round);

    std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::condition_variable m_Done;
    std::vector<std::thread> m_Threads;  // band i + 1 on thread i
    Job m_Job = nullptr;
    void* m_pContext = nullptr;
    int m_nBands = 0;
    int m_nPending = 0;
    unsigned long long m_nRound = 0;
    bool m_bStop = false;
};

}  // namespace ov

#endif
