// Scanning files and folders for pictures, by their headers only.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "OvCollection.h"
#include "Pixmere.h"

// Maps a scan reason code to a short English text. Any code not listed gives "unknown".
const char* OvScanReasonText(int reason) {
    switch (reason) {
        case OV_SCAN_MISSING:
            return "not found";
        case OV_SCAN_UNREADABLE:
            return "unreadable";
        case OV_SCAN_NOT_PICTURE:
            return "not a picture";
        case OV_SCAN_DAMAGED:
            return "damaged or unsupported picture";
        case OV_SCAN_LINK_LOOP:
            return "folder already visited (link loop)";
        case OV_SCAN_SPECIAL:
            return "not a regular file";
        default:
            return "unknown";
    }
}

// One Add: the folders visited so far, by device and inode, so that a symbolic link
// back up the tree (or to a folder met before) is noted instead of walked again.
class COvCollection::Walker {
public:
    explicit Walker(COvCollection& owner) : m_Owner(owner) {}

    // A depth-first walk that uses an explicit stack instead of recursion, so deep trees do not
    // grow the call stack. Each path popped is visited once and may push its folder's entries.
    void Walk(const std::string& start) {
        std::vector<std::string> pending{start};
        while (!pending.empty()) {
            const std::string path = std::move(pending.back());
            pending.pop_back();
            Visit(path, pending);
        }
    }

private:
    void Note(const std::string& path, int reason) { m_Owner.m_Notes.push_back({path, reason}); }

    // stat follows links, so a link to a folder is walked as that folder and a link to a file is
    // probed as that file.
    void Visit(const std::string& path, std::vector<std::string>& pending) {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) {
            const int error = errno;
            struct stat link;
            // ELOOP from stat means the chain of links never ends, and it is noted as a loop. For
            // other errors, a path that does not exist, or whose own entry lstat can read (such as
            // a dangling link), is missing; anything else is unreadable.
            if (error == ELOOP)
                Note(path, OV_SCAN_LINK_LOOP);
            else if (error == EACCES)
                Note(path, OV_SCAN_UNREADABLE);
            else
                Note(path, ::lstat(path.c_str(), &link) == 0 || error == ENOENT
                               ? OV_SCAN_MISSING
                               : OV_SCAN_UNREADABLE);
            return;
        }
        if (S_ISDIR(st.st_mode)) {
            // A folder already met, by device and inode, is noted and not listed again. This ends
            // link cycles and also stops a folder reached by two paths from being walked twice.
            if (!m_Visited.insert({st.st_dev, st.st_ino}).second) {
                Note(path, OV_SCAN_LINK_LOOP);
                return;
            }
            ListFolder(path, pending);
        } else if (S_ISREG(st.st_mode)) {
            Probe(path, st);
        } else {
            // Opening a pipe would wait for a writer; devices are no pictures.
            Note(path, OV_SCAN_SPECIAL);
        }
    }

    void ListFolder(const std::string& path, std::vector<std::string>& pending) {
        // closedir runs when the folder handle leaves scope, on every return.
        std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), ::closedir);
        if (!folder) {
            Note(path, OV_SCAN_UNREADABLE);
            return;
        }
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(folder.get())) {
            // Hidden entries (".", "..", ".git", a ".thumbnails" of its own) are left
            // alone, as file managers do.
            if (entry->d_name[0] != '.')
                names.emplace_back(entry->d_name);
        }
        // Walked in name order; the stack takes them last first.
        std::sort(names.begin(), names.end(), std::greater<std::string>());
        // Avoids a double slash when the path is "/".
        const std::string prefix = path.back() == '/' ? path : path + "/";
        for (const std::string& name : names)
            pending.push_back(prefix + name);
    }

    // Reads only the picture's header through PxProbeImage; the pixels are not decoded here.
    void Probe(const std::string& path, const struct stat& st) {
        CPxImageHeader* header = nullptr;
        const int rc = PxProbeImage(path.c_str(), &header);
        // The header is owned here even when the probe fails, so it is freed on every path.
        std::unique_ptr<CPxImageHeader> owner(header);
        if (rc != 0 || header == nullptr) {
            // An open failure becomes unreadable and an unknown format becomes not a picture; any
            // other failure counts as damaged.
            Note(path, rc == PX_E_OPEN     ? OV_SCAN_UNREADABLE
                       : rc == PX_E_FORMAT ? OV_SCAN_NOT_PICTURE
                                           : OV_SCAN_DAMAGED);
            return;
        }
        COvPhoto picture;
        picture.m_strPath = path;
        picture.m_nWidth = header->GetUprightWidth();
        picture.m_nHeight = header->GetUprightHeight();
        picture.m_nImageType = header->GetImageType();
        picture.m_nMTime = st.st_mtim.tv_sec;
        picture.m_nFileSize = st.st_size;
        picture.m_strDate = header->GetDateTaken();
        picture.m_bDateTaken = !picture.m_strDate.empty();
        // Without a date taken, the file's modification time in local time fills m_strDate in the
        // same "YYYY:MM:DD HH:MM:SS" form, so dates from both sources sort together. If
        // localtime_r fails, the date stays empty.
        if (!picture.m_bDateTaken) {
            const std::time_t when = static_cast<std::time_t>(picture.m_nMTime);
            std::tm local{};
            char text[32] = {};
            if (::localtime_r(&when, &local) != nullptr)
                std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local);
            picture.m_strDate = text;
        }
        m_Owner.m_Pictures.push_back(std::move(picture));
    }

    COvCollection& m_Owner;
    std::set<std::pair<dev_t, ino_t>> m_Visited;
};

COvCollection::COvCollection() = default;
COvCollection::~COvCollection() = default;

// A null or empty path is an argument error. Problems met during the scan only become notes, and
// the call still returns 0.
int COvCollection::Add(const char* path) {
    if (path == nullptr || path[0] == 0)
        return OV_COLLECTION_E_ARGUMENT;
    std::string absolute(path);
    // A relative path is joined to the working directory and then normalized, so every path in the
    // pictures and notes is absolute.
    if (absolute[0] != '/') {
        std::unique_ptr<char, void (*)(void*)> cwd(::getcwd(nullptr, 0), std::free);
        if (!cwd) {
            m_Notes.push_back({absolute, OV_SCAN_UNREADABLE});
            return 0;
        }
        absolute = std::string(cwd.get()) + "/" + absolute;
    }
    absolute = std::filesystem::path(absolute).lexically_normal().string();
    // Trailing slashes are removed, except for "/" itself.
    while (absolute.size() > 1 && absolute.back() == '/')
        absolute.pop_back();
    // Each call uses a new Walker, so visited folders are not remembered between calls, and a
    // folder added twice is walked twice.
    Walker(*this).Walk(absolute);
    return 0;
}

// Pictures with a date taken come first, ordered by date and then by path. Pictures without one
// follow, ordered by path alone.
void COvCollection::Sort() {
    std::stable_sort(m_Pictures.begin(), m_Pictures.end(),
                     [](const COvPhoto& a, const COvPhoto& b) {
                         if (a.m_bDateTaken != b.m_bDateTaken)
                             return a.m_bDateTaken;
                         if (a.m_bDateTaken && a.m_strDate != b.m_strDate)
                             return a.m_strDate < b.m_strDate;
                         return a.m_strPath < b.m_strPath;
                     });
}

void COvCollection::Clear() {
    m_Pictures.clear();
    m_Notes.clear();
}
