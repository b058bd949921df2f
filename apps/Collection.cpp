/*
 * Turns folders and picture files named on the command line into a scene that the rest of the
 * program handles like one read from a scene file. Scan feeds each path to a COvCollection, sorts
 * the result, drops repeated paths and reports what was left out. CollectionScene then lays the
 * pictures out and builds one picture object per placement, plus an optional text label under
 * each. Progress is shared with other long work: Show throttles its output, Finish always ends the
 * line, and End ends it only when Show printed something. IsCollection decides beforehand whether
 * the paths take this route at all.
 */
#include "Collection.h"

#include <PxImage.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <set>

#include "Commands.h"

namespace ovapp {

namespace {

// A file counts as a picture only when its header can be probed; the header object returned is
// freed at once because only the verdict is needed.
bool IsPicture(const std::string& path) {
    CPxImageHeader* header = nullptr;
    const bool picture = PxProbeImage(path.c_str(), &header) == 0 && header != nullptr;
    delete header;
    return picture;
}

// Any name other than "ring" or "timeline", including an empty or misspelt one, gives the wall
// layout.
int LayoutOf(const std::string& name) {
    if (name == "ring")
        return OV_LAYOUT_RING;
    return name == "timeline" ? OV_LAYOUT_TIMELINE : OV_LAYOUT_WALL;
}

// Likewise, anything but "name" or "date" turns labels off.
int LabelsOf(const std::string& name) {
    if (name == "name")
        return OV_LABELS_NAME;
    return name == "date" ? OV_LABELS_DATE : OV_LABELS_NONE;
}

std::string FileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only called with labels switched on, so every value other than OV_LABELS_NAME is treated as the
// date.
std::string LabelOf(const COvPhoto& picture, int labels) {
    if (labels == OV_LABELS_NAME)
        return FileName(picture.m_strPath);
    // "YYYY:MM:DD HH:MM:SS" shown as "YYYY-MM-DD HH:MM".
    std::string date = picture.m_strDate.substr(0, 16);
    // Only the first ten characters, the date part, have their colons swapped for dashes, so the
    // time keeps its colon; a date shorter than 16 characters is kept whole.
    for (std::size_t i = 0; i < date.size() && i < 10; ++i)
        date[i] = date[i] == ':' ? '-' : date[i];
    return date;
}

// Characters of UTF-8 text: bytes that start one.
std::size_t Characters(const std::string& text) {
    // Counting every byte except continuation bytes (10xxxxxx) gives the code point count: "é" is
    // 0xC3 0xA9, and only 0xC3 is counted.
    std::size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// "%.0f" rounds, so 59.6 reads "60 s"; 125 reads "2 min 05 s" and 3725 reads "1 h 02 min" (3725 /
// 60 = 62, and 62 % 60 = 2).
std::string Duration(double seconds) {
    char text[32];
    if (seconds < 60)
        std::snprintf(text, sizeof text, "%.0f s", seconds);
    else if (seconds < 3600)
        std::snprintf(text, sizeof text, "%d min %02d s", static_cast<int>(seconds) / 60,
                      static_cast<int>(seconds) % 60);
    else
        std::snprintf(text, sizeof text, "%d h %02d min", static_cast<int>(seconds) / 3600,
                      static_cast<int>(seconds) / 60 % 60);
    return text;
}

}  // namespace

bool IsCollection(const std::vector<std::string>& paths) {
    // Several paths are always a collection without being checked, and no path at all is not one,
    // which leaves the built-in demo.
    if (paths.size() != 1)
        return !paths.empty();
    struct stat info {};
    // A single path that cannot be stat'ed is not a collection, so it goes on as a scene file and
    // fails there with that reader's message.
    if (stat(paths[0].c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) || (S_ISREG(info.st_mode) && IsPicture(paths[0]));
}

int Scan(const std::vector<std::string>& paths, bool quiet, Collected& found) {
    const auto start = std::chrono::steady_clock::now();
    COvCollection collection;
    // Many files named one by one (a shell's wildcard) take a while too.
    Progress progress("scanned paths", static_cast<std::int64_t>(paths.size()), quiet);
    // Each path is added whole, a folder with everything it holds, so progress counts paths rather
    // than pictures.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        collection.Add(paths[i].c_str());
        progress.Show(static_cast<std::int64_t>(i + 1));
    }
    // End prints the final count only if Show already printed, so a quick scan leaves no progress
    // line.
    progress.End(static_cast<std::int64_t>(paths.size()));
    // Sorting comes before duplicates are dropped, so of two photos with the same path the one
    // that comes first after sorting is kept.
    collection.Sort();
    // A file named twice (alone and in its folder) is shown once.
    std::set<std::string> seen;
    for (const COvPhoto& photo : collection.GetPictures()) {
        if (seen.insert(photo.m_strPath).second)
            found.pictures.push_back(photo);
    }
    found.notes = collection.GetNotes();
    // The elapsed time covers scanning, sorting and de-duplication, not the messages printed
    // below.
    found.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::map<std::string, int> reasons;
    // Every left-out path gets its own line on standard error whether or not quiet is set, and its
    // reason text is tallied for the summary.
    for (const COvScanNote& note : found.notes) {
        const char* reason = OvScanReasonText(note.m_nReason);
        std::cerr << "orvane: left out " << note.m_strPath << ": " << reason << "\n";
        ++reasons[reason];
    }
    // Nothing to show is an error even when the only files found were left out.
    if (found.pictures.empty()) {
        std::cerr << "orvane: no pictures found in";
        for (const std::string& path : paths)
            std::cerr << " " << path;
        std::cerr << "\n";
        return kExitBadScene;
    }
    if (!quiet) {
        std::string left;
        // The map orders reasons alphabetically by their text, giving "found 120 pictures in 0.84
        // s (left out: 2 <reason>, 1 <reason>)"; with nothing left out the parenthesis is omitted.
        for (const auto& [reason, count] : reasons)
            left += (left.empty() ? "" : ", ") + std::to_string(count) + " " + reason;
        std::printf("found %zu pictures in %.2f s%s%s%s\n", found.pictures.size(), found.seconds,
                    left.empty() ? "" : " (left out: ", left.c_str(), left.empty() ? "" : ")");
    }
    return kExitOk;
}

SceneSpec CollectionScene(const std::vector<COvPhoto>& pictures, const CollectionOptions& options) {
    COvLayoutOptions layout;
    layout.m_nLayout = LayoutOf(options.layout);
    layout.m_nLabels = LabelsOf(options.labels);
    std::vector<COvPlacement> places;
    COvCameraStart start;
    SceneSpec scene;
    scene.file = "the collection";
    scene.background = CPxRGB{24, 24, 24};
    // Many small versions are in view at once: room for a wall of a few thousand.
    scene.budgetMB = 256;
    CameraSpec camera;
    camera.id = "start";
    // Only a successful layout sets the camera pose; otherwise the "start" camera keeps
    // CameraSpec's defaults.
    if (OvLayOut(pictures, layout, places, start) == 0) {
        camera.position = start.m_Pos;
        camera.forward = start.m_Forward;
        camera.up = start.m_Up;
        camera.range = start.m_nRange;
    }
    scene.cameras.push_back(camera);
    // Labels double the object count, one text object per picture, so the vector is reserved once
    // for both passes.
    scene.objects.reserve(places.size() * (layout.m_nLabels != OV_LABELS_NONE ? 2 : 1));
    // places[i] is taken to be the placement of pictures[i], so the layout must return placements
    // in the order of the pictures.
    for (std::size_t i = 0; i < places.size(); ++i) {
        ObjectSpec picture;
        picture.kind = ObjectSpec::PICTURE;
        // The picture's path serves as both its id and its location, which is what lets import
        // match versions and labels back to a path.
        picture.id = pictures[i].m_strPath;
        picture.where = picture.id;
        picture.position = places[i].m_Pos;
        picture.size = places[i].m_Size;
        // Pictures without a recorded taking date carry no date.
        if (pictures[i].m_bDateTaken)
            picture.date = pictures[i].m_strDate;
        for (const COvVersion& version : OvPictureVersions(pictures[i]))
            picture.versions.push_back(
                VersionSpec{version.m_strName, version.m_nWidth, version.m_nHeight});
        scene.objects.push_back(std::move(picture));
    }
    if (layout.m_nLabels == OV_LABELS_NONE)
        return scene;
    // A line under each picture, as wide as its text is long at that height.
    const double height = layout.m_dCell * 0.08;
    for (std::size_t i = 0; i < places.size(); ++i) {
        ObjectSpec label;
        label.kind = ObjectSpec::TEXT;
        label.text = LabelOf(pictures[i], layout.m_nLabels);
        // The six-character "label " prefix is what import strips to find the picture a label
        // belongs to.
        label.id = "label " + pictures[i].m_strPath;
        label.where = label.id;
        const COvPlacement& place = places[i];
        // The label's centre sits half its height below a point 0.2 gap under the picture's bottom
        // edge, so its top edge is 0.2 gap below the picture.
        label.position =
            COv3DPoint{place.m_Pos.x,
                       place.m_Pos.y - place.m_Size.height / 2 - layout.m_dGap * 0.2 - height / 2,
                       place.m_Pos.z};
        // Each character counts as half the height wide, plus 0.3 height of margin: with a cell of
        // 100 the height is 8, and "IMG_0001.jpg" (12 characters) is 8 × 6.3 = 50.4 wide; no label
        // is wider than its cell.
        const double width = height * (0.5 * static_cast<double>(Characters(label.text)) + 0.3);
        label.size = COvSize3D{std::min(width, layout.m_dCell), height};
        scene.objects.push_back(std::move(label));
    }
    return scene;
}

// ---------------------------------------------------------------------------
// Progress
// ---------------------------------------------------------------------------

Progress::Progress(std::string what, std::int64_t total, bool quiet)
    : m_What(std::move(what)),
      m_nTotal(total),
      m_bQuiet(quiet),
      m_bTerminal(isatty(STDOUT_FILENO) != 0),
      m_Start(Clock::now()),
      m_LastPrint(m_Start) {}

// The first print waits a full interval after construction, since m_LastPrint starts at m_Start;
// work shorter than that shows nothing.
void Progress::Show(std::int64_t done) {
    // Plain lines are for logs: one every few seconds is enough.
    const auto every = m_bTerminal ? std::chrono::milliseconds(200) : std::chrono::seconds(2);
    if (!m_bQuiet && Clock::now() - m_LastPrint >= every)
        Print(done, false);
}

// Unlike Show, this prints whatever the elapsed time, so the line is always ended unless quiet.
void Progress::Finish(std::int64_t done) {
    if (!m_bQuiet)
        Print(done, true);
}

// m_bShown is set only by Print, so this stays silent when no line was started.
void Progress::End(std::int64_t done) {
    if (m_bShown)
        Finish(done);
}

void Progress::Print(std::int64_t done, bool last) {
    m_bShown = true;
    m_LastPrint = Clock::now();
    const double seconds = std::chrono::duration<double>(m_LastPrint - m_Start).count();
    // The rate is the average since construction: 300 of 1000 after 6 s is 50 a second, leaving
    // 700 / 50 = 14 s, printed as ", 14 s left".
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    std::string left;
    // Time left is shown only while work remains and a rate is known; the last line shows the
    // total time instead.
    if (!last && rate > 0 && done < m_nTotal)
        left = ", " + Duration(static_cast<double>(m_nTotal - done) / rate) + " left";
    else if (last)
        left = " in " + Duration(seconds);
    char line[256];
    // snprintf truncates a line longer than the buffer instead of overflowing it.
    std::snprintf(line, sizeof line, "%s: %lld of %lld, %.1f a second%s", m_What.c_str(),
                  static_cast<long long>(done), static_cast<long long>(m_nTotal), rate,
                  left.c_str());
    // On a terminal, the carriage return and the erase-to-end-of-line escape rewrite one line in
    // place, and only the last print ends it; logs get one full line per print.
    if (m_bTerminal)
        std::printf("\r%s\033[K%s", line, last ? "\n" : "");
    else
        std::printf("%s\n", line);
    // Flushing makes a line without a newline appear at once.
    std::fflush(stdout);
}

std::string VersionSummary(const COvThumbnails& thumbnails) {
    return "versions: " + std::to_string(thumbnails.GetMade()) + " made, " +
           std::to_string(thumbnails.GetReused()) + " reused, " +
           std::to_string(thumbnails.GetFailed()) + " failed";
}

}  // namespace ovapp
