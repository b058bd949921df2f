// The desktop's thumbnail cache and the stream creator that serves versions from it.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "OvCollection.h"
#include "OvControl.h"
#include "Pixmere.h"
#include "collection/OvThumbFile.h"

using namespace ovcollection;

namespace {

// Thumbnails are small; anything far larger under their names is not read.
constexpr long long kMaxThumbnailBytes = 64LL << 20;

// Only these four sides have folders in the desktop cache. Any other side gives null, which
// ThumbnailPath and Fetch reject.
const char* FolderOf(int side) {
    switch (side) {
        case 128:
            return "normal";
        case 256:
            return "large";
        case 512:
            return "x-large";
        case 1024:
            return "xx-large";
        default:
            return nullptr;
    }
}

// Bytes a file:// path keeps as they are: the unreserved ones, '/', and the
// sub-delimiters, ':' and '@' that desktop file managers leave in paths (';' is
// encoded by them too), so that their thumbnails and ours have the same names.
bool IsPathByte(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return c != 0 && std::strchr("-._~/!$&'()*+,=:@", c) != nullptr;
}

// Whether a thumbnail's text chunks belong to the picture as it is now.
bool IsFresh(const std::vector<unsigned char>& png, const std::string& uri, std::int64_t mtime) {
    std::map<std::string, std::string> texts;
    if (!ReadPngTexts(png, texts))
        return false;
    const auto u = texts.find("Thumb::URI");
    const auto m = texts.find("Thumb::MTime");
    if (u == texts.end() || m == texts.end() || u->second != uri)
        return false;
    char* end = nullptr;
    const long long stored = std::strtoll(m->second.c_str(), &end, 10);
    return end != m->second.c_str() && *end == 0 && stored == mtime;
}

// Uses $XDG_CACHE_HOME if it is absolute, otherwise $HOME/.cache, otherwise the home folder from
// the passwd entry. Relative values of either variable are ignored.
std::string DesktopRoot() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr && cache[0] == '/')
        return std::string(cache) + "/thumbnails";
    std::string home;
    if (const char* env = std::getenv("HOME"); env != nullptr && env[0] == '/') {
        home = env;
    } else {
        // No usable $HOME: the account's home folder.
        struct passwd entry;
        struct passwd* found = nullptr;
        char buffer[4096];
        if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
            home = found->pw_dir;
    }
    return home + "/.cache/thumbnails";
}

}  // namespace

// ---------------------------------------------------------------------------
// COvThumbnails
// ---------------------------------------------------------------------------

COvThumbnails::COvThumbnails(const char* root)
    : m_strRoot(root != nullptr && root[0] != 0 ? root : DesktopRoot()) {}

COvThumbnails::~COvThumbnails() = default;

std::string COvThumbnails::FileUri(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    uri.reserve(uri.size() + path.size());
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsPathByte(c)) {
            uri.push_back(ch);
        } else {
            uri.push_back('%');
            uri.push_back(kHex[c >> 4]);
            uri.push_back(kHex[c & 15]);
        }
    }
    return uri;
}

std::string COvThumbnails::ThumbnailPath(const std::string& path, int side) const {
    const char* folder = FolderOf(side);
    if (folder == nullptr)
        return std::string();
    // The file name is the MD5 of the file URI, so the same path always maps to the same file
    // inside the folder for its side.
    return m_strRoot + "/" + folder + "/" + Md5Hex(FileUri(path)) + ".png";
}

std::string COvThumbnails::FailPath(const std::string& path) const {
    // Failure records go in a folder per program version, so a different version tries those
    // pictures again.
    return m_strRoot + "/fail/orvane-" ORVANE_VERSION "/" + Md5Hex(FileUri(path)) + ".png";
}

// Every version is stored in the cache except versions of side 1024 made from JPEG pictures.
bool COvThumbnails::IsStored(int side, int imageType) {
    return side != 1024 || imageType != CPxImageHeader::TYPE_JPEG;
}

// Tries a fresh cached thumbnail first and returns its PNG bytes. Next it checks for a fresh
// failure record and, if found, returns OV_COLLECTION_E_RECORDED without decoding. Otherwise it
// decodes the picture, records a failure or stores the thumbnail, and returns BMP bytes. So out
// holds a PNG when the version is reused and a BMP when it is made.
int COvThumbnails::Fetch(const std::string& path, int side, std::vector<unsigned char>& out,
                         int* state) {
    out.clear();
    if (state != nullptr)
        *state = 0;
    if (path.empty() || path[0] != '/' || FolderOf(side) == nullptr)
        return OV_COLLECTION_E_ARGUMENT;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return PX_E_OPEN;
    // Only whole seconds are used, both to check freshness and to write Thumb::MTime.
    const std::int64_t mtime = st.st_mtim.tv_sec;
    const std::string uri = FileUri(path);
    const std::string thumbnail = ThumbnailPath(path, side);
    const std::string failure = FailPath(path);

    if (ReadWholeFile(thumbnail, out, kMaxThumbnailBytes) && IsFresh(out, uri, mtime)) {
        ++m_nReused;
        if (state != nullptr)
            *state = OV_VERSION_REUSED;
        return 0;
    }
    // Clears out, because a stale thumbnail may have been read into it.
    out.clear();
    std::vector<unsigned char> record;
    if (ReadWholeFile(failure, record, kMaxThumbnailBytes) && IsFresh(record, uri, mtime)) {
        if (state != nullptr)
            *state = OV_VERSION_FAILED;
        return OV_COLLECTION_E_RECORDED;
    }

    CPxImageData24 version;
    CPxImageHeader* header = nullptr;
    // LoadImageFit decodes the picture scaled to fit within side x side. Ownership of the header
    // is taken right away.
    const int rc = version.LoadImageFit(path.c_str(), side, side, &header, 0);
    std::unique_ptr<CPxImageHeader> owner(header);
    std::vector<std::pair<std::string, std::string>> texts = {
        {"Thumb::URI", uri}, {"Thumb::MTime", std::to_string(mtime)}};
    if (rc < 0) {
        // An empty picture records the failure; a folder we cannot write to only
        // means the next look tries again.
        CPxImageData24 empty;
        // The failure record is a 1 x 1 PNG carrying only the URI and MTime. If any step fails,
        // nothing is written, and the caller still sees the decode error rc.
        if (empty.NewImage(1, 1) == 0 && EncodeThumbnailPng(empty, texts, record) == 0 &&
            MakeFolders(failure.substr(0, failure.find_last_of('/'))))
            WriteFileAtomically(failure, record);
        ++m_nFailed;
        if (state != nullptr)
            *state = OV_VERSION_FAILED;
        return rc;
    }
    if (IsStored(side, header->GetImageType())) {
        // Stored thumbnails carry the file size and the upright size of the picture in addition to
        // the URI and mtime.
        texts.emplace_back("Thumb::Size", std::to_string(static_cast<long long>(st.st_size)));
        texts.emplace_back("Thumb::Image::Width", std::to_string(header->GetUprightWidth()));
        texts.emplace_back("Thumb::Image::Height", std::to_string(header->GetUprightHeight()));
        texts.emplace_back("Software", "Orvane " ORVANE_VERSION);
        std::vector<unsigned char> png;
        if (EncodeThumbnailPng(version, texts, png) == 0 &&
            MakeFolders(thumbnail.substr(0, thumbnail.find_last_of('/'))))
            WriteFileAtomically(thumbnail, png);
    }
    // The data layer decodes what it is handed: an uncompressed picture costs it
    // nothing to read.
    const int encoded = PxEncodeBmp(version, out);
    if (encoded != 0)
        return encoded;
    // The made, reused and failed counters each count one outcome of Fetch.
    ++m_nMade;
    if (state != nullptr)
        *state = OV_VERSION_MADE;
    return 0;
}

// ---------------------------------------------------------------------------
// COvVersionCreator
// ---------------------------------------------------------------------------

COvVersionCreator::COvVersionCreator(const char* root, COvControl* control)
    : m_Thumbnails(root), m_pControl(control) {}

COvVersionCreator::~COvVersionCreator() = default;

// The object deletes itself, so it must have been created with new, and it must not be used after
// this call.
void COvVersionCreator::Free() {
    delete this;
}

std::string COvVersionCreator::VersionName(int side, const std::string& path) {
    return OV_VERSION_PREFIX + std::to_string(side) + ":" + path;
}

// Accepts only names made of the prefix, a decimal side from 1 to 1024, ':' and then a path, the
// form VersionName builds. Sides inside that range other than the four cache sides pass this check
// but are rejected by Fetch.
CQrReadStream* COvVersionCreator::CreateStream(const char* name) {
    const std::size_t prefix = std::strlen(OV_VERSION_PREFIX);
    if (name == nullptr || std::strncmp(name, OV_VERSION_PREFIX, prefix) != 0)
        return nullptr;
    char* end = nullptr;
    const long side = std::strtol(name + prefix, &end, 10);
    if (end == name + prefix || *end != ':' || side <= 0 || side > 1024)
        return nullptr;
    const std::string path(end + 1);
    // The bytes are shared with the stream, so they live as long as the stream does.
    auto bytes = std::make_shared<std::vector<unsigned char>>();
    int state = 0;
    const int rc = m_Thumbnails.Fetch(path, static_cast<int>(side), *bytes, &state);
    if (rc != 0) {
        // A failure recorded earlier was logged when it happened.
        if (m_pControl != nullptr && rc != OV_COLLECTION_E_RECORDED)
            m_pControl->Logput("COvVersionCreator", "CreateStream", rc, path.c_str(), 1);
        return nullptr;
    }
    // With nothrow, a failed allocation returns null, the same result as any other failure.
    return new (std::nothrow) CQrMemoryReadStream(std::move(bytes));
}

// Streams from CreateStream are allocated with new, so they are freed here with delete.
void COvVersionCreator::FreeStream(CQrReadStream* stream) {
    delete stream;
}
