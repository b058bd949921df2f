// Folders and picture files shown as a scene: scanned by their headers, laid out by the
// collection library, and turned into the scene file's plain values so that render,
// view and import treat them as any scene. Long work shows its progress.
#ifndef ORVANE_APPS_COLLECTION_H
#define ORVANE_APPS_COLLECTION_H

#include <OvCollection.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "SceneFile.h"

namespace ovapp {

struct CollectionOptions {
    std::string layout = "wall";  // wall, ring or timeline
    std::string labels;           // "", name or date
};

// What a scan found.
struct Collected {
    std::vector<COvPhoto> pictures;  // sorted, each path once
    std::vector<COvScanNote> notes;
    double seconds = 0;
};

// Whether `paths` name pictures (folders or picture files) rather than one scene file:
// a single path that is no folder and no picture is taken for a scene file.
bool IsCollection(const std::vector<std::string>& paths);

// Scans the paths; prints the paths left out to standard error, and unless quiet what
// was found. Returns an exit code: kExitBadScene when no picture was found.
int Scan(const std::vector<std::string>& paths, bool quiet, Collected& found);

// The scene of the pictures: one camera, "start", showing the start of the layout; a
// picture object per photo, with its versions by their collection names (made on
// demand by the version creator) and the original; a label under each when asked.
SceneSpec CollectionScene(const std::vector<COvPhoto>& pictures, const CollectionOptions& options);

// Progress of long work: a line rewritten in place on a terminal (count, rate, time
// left), plain lines now and then otherwise.
class Progress {
public:
    Progress(std::string what, std::int64_t total, bool quiet);
    // Shows `done` of the total, at most a few times a second.
    void Show(std::int64_t done);
    // Shows the last count and ends the line.
    void Finish(std::int64_t done);
    // Finishes only when something was shown: short work stays silent.
    void End(std::int64_t done);

private:
    void Print(std::int64_t done, bool last);

    using Clock = std::chrono::steady_clock;
    std::string m_What;
    std::int64_t m_nTotal;
    bool m_bQuiet;
    bool m_bTerminal;
    bool m_bShown = false;
    Clock::time_point m_Start;
    Clock::time_point m_LastPrint;
};

// Counts what the thumbnail cache did: "versions: 12 made, 30 reused, 1 failed".
std::string VersionSummary(const COvThumbnails& thumbnails);

}  // namespace ovapp

#endif
