// orvane import: a collection written as a scene file to edit by hand; with --versions
// every stored version of every picture is made first, on every core.
#include <PxImage.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "Commands.h"

namespace ovapp {

namespace {

using json = nlohmann::ordered_json;

// A path that a scene file cannot hold: JSON text is UTF-8.
constexpr int kNotUtf8 = 1;

// Serializing a JSON string throws on invalid UTF-8 under the library's default strict handling,
// so the dump serves as a validity check and its text is discarded.
bool IsUtf8(const std::string& text) {
    try {
        (void)json(text).dump();
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

// Why an original could not be made into versions, in a word or two.
const char* FailureText(int code) {
    // Codes come from Fetch, the collection library or kNotUtf8; any other code reads "cannot be
    // read".
    switch (code) {
        case kNotUtf8:
            return "its name is not UTF-8";
        case PX_E_OPEN:
            return "cannot be opened";
        case PX_E_FORMAT:
            return "not a picture";
        case PX_E_CORRUPT:
            return "damaged";
        case PX_E_UNSUPPORTED:
            return "not supported";
        case PX_E_TOO_LARGE:
            return "too large";
        case PX_E_NOMEM:
            return "out of memory";
        case OV_COLLECTION_E_RECORDED:
            return "failed before and unchanged";
        default:
            return "cannot be read";
    }
}

// One stored version to make.
struct Job {
    // Index into the pictures vector handed to MakeVersions, not into the scene's objects.
    std::size_t picture;
    int side;
    // Fetch's result, 0 when the version exists; it is written only by the worker that took this
    // job.
    int code = 0;
};

// Makes (or finds fresh) every job's version with a few threads, one per core at
// most; shows progress from this thread meanwhile.
void MakeVersions(const std::vector<COvPhoto>& pictures, std::vector<Job>& jobs,
                  COvThumbnails& thumbnails, bool quiet) {
    // hardware_concurrency may report 0, hence at least one thread; there are never more threads
    // than jobs, and with no jobs none start and the wait loop below ends at once.
    const unsigned int cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t count = std::min<std::size_t>(cores, jobs.size());
    std::atomic<std::size_t> next{0};
    std::atomic<std::int64_t> done{0};
    std::vector<std::thread> workers;
    workers.reserve(count);
    for (std::size_t t = 0; t < count; ++t) {
        workers.emplace_back([&] {
            std::vector<unsigned char> file;
            // The atomic counter hands each index to one worker only, and a worker stops once the
            // counter passes the end.
            for (std::size_t i = next++; i < jobs.size(); i = next++) {
                Job& job = jobs[i];
                job.code = thumbnails.Fetch(pictures[job.picture].m_strPath, job.side, file);
                // done only drives the progress display; the codes are read after the join below.
                ++done;
            }
        });
    }
    Progress progress("versions", static_cast<std::int64_t>(jobs.size()), quiet);
    // This thread polls every 50 ms while the workers run; Show itself limits how often a line is
    // printed.
    while (done.load() < static_cast<std::int64_t>(jobs.size())) {
        progress.Show(done.load());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (std::thread& worker : workers)
        worker.join();
    // Finish always prints the final count, even for an empty job list.
    progress.Finish(done.load());
}

std::string Hex(const CPxRGB& c) {
    char text[8];
    // Masking each channel to one byte keeps the text at seven characters plus the terminator.
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r & 0xFF, c.g & 0xFF, c.b & 0xFF);
    return text;
}

json Point(const COv3DPoint& p) {
    return json::array({p.x, p.y, p.z});
}

// ordered_json keeps keys in insertion order, so the file reads format, screen, memory, cameras,
// objects as listed here.
json SceneJson(const SceneSpec& scene) {
    json cameras = json::array();
    for (const CameraSpec& c : scene.cameras)
        cameras.push_back({{"id", c.id},
                           {"position", Point(c.position)},
                           {"forward", Point(c.forward)},
                           {"up", Point(c.up)},
                           {"range", c.range}});
    json objects = json::array();
    for (const ObjectSpec& o : scene.objects) {
        // Objects that are not pictures are written as text, the only other kind CollectionScene
        // makes.
        json object = {{"type", o.kind == ObjectSpec::PICTURE ? "picture" : "text"},
                       {"id", o.id},
                       {"position", Point(o.position)},
                       {"size", {o.size.width, o.size.height}}};
        if (o.kind == ObjectSpec::PICTURE) {
            json versions = json::array();
            for (const VersionSpec& v : o.versions)
                versions.push_back({{"name", v.name}, {"width", v.width}, {"height", v.height}});
            object["versions"] = versions;
        } else {
            object["text"] = o.text;
        }
        objects.push_back(object);
    }
    return {
        {"format", 1},
        {"screen",
         {{"width", scene.width}, {"height", scene.height}, {"background", Hex(scene.background)}}},
        {"memory", {{"budgetMB", scene.budgetMB}, {"loadingThreads", scene.loadingThreads}}},
        {"cameras", cameras},
        {"objects", objects}};
}

}  // namespace

int RunImport(const ImportOptions& options) {
    Collected found;
    // A scan with no pictures ends the import before any file is written.
    const int scanned = Scan(options.paths, options.quiet, found);
    if (scanned != kExitOk)
        return scanned;
    SceneSpec scene = CollectionScene(found.pictures, options.collection);

    COvThumbnails thumbnails;
    std::map<std::string, int> failures;  // path: why its versions could not be made
    if (options.versions) {
        std::vector<Job> jobs;
        for (std::size_t i = 0; i < found.pictures.size(); ++i) {
            for (const COvVersion& v : OvPictureVersions(found.pictures[i])) {
                // Only versions with a positive side that the thumbnail store keeps for this image
                // type are queued; the rest keep the names CollectionScene gave them.
                if (v.m_nSide > 0 &&
                    COvThumbnails::IsStored(v.m_nSide, found.pictures[i].m_nImageType))
                    jobs.push_back(Job{i, v.m_nSide});
            }
        }
        MakeVersions(found.pictures, jobs, thumbnails, options.quiet);
        // Stored versions are named by their files, as any picture; a failed picture's
        // first code says why.
        std::map<std::pair<std::string, int>, std::string> stored;
        for (const Job& job : jobs) {
            const std::string& path = found.pictures[job.picture].m_strPath;
            // Each version that was made maps to its file; emplace keeps a picture's first failure
            // code, and jobs were queued picture by picture in version order, so the reason
            // reported is that of its first failing version.
            if (job.code == 0)
                stored[{path, job.side}] = thumbnails.ThumbnailPath(path, job.side);
            else
                failures.emplace(path, job.code);
        }
        // Text objects have no versions, so only pictures are changed here.
        for (ObjectSpec& object : scene.objects) {
            for (VersionSpec& v : object.versions) {
                for (const int side : OV_VERSION_SIDES) {
                    // A version is recognised by the name the version creator would give it for
                    // this side and path.
                    if (v.name != COvVersionCreator::VersionName(side, object.id))
                        continue;
                    const auto file = stored.find({object.id, side});
                    if (file == stored.end())
                        continue;
                    v.name = file->second;
                    // Another program's thumbnail may be a pixel off.
                    CPxImageHeader* header = nullptr;
                    // The stored file's own dimensions replace the expected ones when it can be
                    // probed; otherwise the earlier width and height stay.
                    if (PxProbeImage(v.name.c_str(), &header) == 0 && header != nullptr) {
                        v.width = header->GetUprightWidth();
                        v.height = header->GetUprightHeight();
                    }
                    delete header;
                }
            }
        }
    }
    for (const COvPhoto& photo : found.pictures) {
        // Checked for every picture, with or without --versions; a path that already failed keeps
        // its earlier reason.
        if (!IsUtf8(photo.m_strPath))
            failures.emplace(photo.m_strPath, kNotUtf8);
    }
    if (!failures.empty()) {
        // Pictures that cannot be read or named are left out, with their labels.
        scene.objects.erase(std::remove_if(scene.objects.begin(), scene.objects.end(),
                                           [&](const ObjectSpec& o) {
                                               // Text objects are matched by their id after the
                                               // "label " prefix, so a left-out picture takes its
                                               // label with it.
                                               const std::string& path =
                                                   o.kind == ObjectSpec::PICTURE
                                                       ? o.id
                                                       : o.id.substr(6);  // "label "
                                               return failures.count(path) != 0;
                                           }),
                            scene.objects.end());
    }

    // trunc replaces any existing file; if it cannot be opened, the failed stream makes the flush
    // check below report it.
    std::ofstream out(options.output, std::ios::binary | std::ios::trunc);
    // dump(1) indents each level by one space, which keeps the file short but still editable by
    // hand.
    out << SceneJson(scene).dump(1) << "\n";
    if (!out.flush()) {
        std::cerr << "orvane: cannot write " << options.output << "\n";
        return kExitFailure;
    }
    std::map<std::string, int> reasons;
    // The left-out messages and the summary come only after the file was written; a write failure
    // prints neither.
    for (const auto& [path, code] : failures) {
        std::cerr << "orvane: left out " << path << ": " << FailureText(code) << "\n";
        ++reasons[FailureText(code)];
    }
    if (!options.quiet) {
        // failures holds only paths of found pictures, each once, so the difference is the number
        // of pictures in the file.
        std::printf("wrote %s with %zu pictures\n", options.output.c_str(),
                    found.pictures.size() - failures.size());
        if (options.versions)
            std::printf("%s\n", VersionSummary(thumbnails).c_str());
        for (const auto& [reason, count] : reasons)
            std::printf("failed: %d %s\n", count, reason.c_str());
    }
    // A written file that lacks some pictures gives kExitIncomplete.
    return failures.empty() ? kExitOk : kExitIncomplete;
}

}  // namespace ovapp
