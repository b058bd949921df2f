// Picture collections: folders of photos scanned by their headers, the smaller
// versions of each photo made when a screen first asks for them and kept in the
// desktop's shared thumbnail cache, and layouts that turn a collection into scene
// objects.
#ifndef ORVANE_OVCOLLECTION_H
#define ORVANE_OVCOLLECTION_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OvExport.h"
#include "OvScene.h"
#include "OvTypes.h"
#include "Quorra.h"

class COvControl;
class COvScene;

// Status codes of the collection classes.
constexpr int OV_COLLECTION_E_ARGUMENT = -64001;  // a null or empty path, a bad option
constexpr int OV_COLLECTION_E_EMPTY = -64002;     // no picture to lay out
constexpr int OV_COLLECTION_E_RECORDED = -64003;  // the picture failed before and has not changed

// Why a path met by a scan is not in the collection: one note per path.
enum OvScanReason {
    OV_SCAN_MISSING = 1,      // not there, or a symbolic link to nothing
    OV_SCAN_UNREADABLE = 2,   // a file or folder that cannot be opened or read
    OV_SCAN_NOT_PICTURE = 3,  // no format the imaging library reads
    OV_SCAN_DAMAGED = 4,      // a picture format, but its header is damaged or not supported
    OV_SCAN_LINK_LOOP = 5,    // a folder already visited (a symbolic link loop)
    OV_SCAN_SPECIAL = 6       // a device, pipe or socket: not read
};

// Returns a short English text for an OvScanReason ("unreadable").
OV_EXPORT const char* OvScanReasonText(int reason);

// One picture of a collection, as its header and the file system tell it.
struct COvPhoto {
    std::string m_strPath;         // absolute, symbolic links kept as met
    int m_nWidth = 0;              // upright width in pixels (orientation applied)
    int m_nHeight = 0;             // upright height
    std::string m_strDate;         // "YYYY:MM:DD HH:MM:SS", local time
    bool m_bDateTaken = false;     // m_strDate is the date taken; false: the file's time
    std::int64_t m_nMTime = 0;     // modification time, seconds since the epoch
    std::int64_t m_nFileSize = 0;  // bytes
    int m_nImageType = 0;          // CPxImageHeader::TYPE_...
};

// A path that a scan left out, and why.
struct COvScanNote {
    std::string m_strPath;
    int m_nReason = 0;  // OvScanReason
};

// The pictures found under some paths. A scan reads headers only (no pixels); it never
// stops at a path it cannot use, it notes the path and goes on.
class OV_EXPORT COvCollection {
public:
    COvCollection();
    ~COvCollection();
    COvCollection(const COvCollection&) = delete;
    COvCollection& operator=(const COvCollection&) = delete;

    // Adds the picture at `path`, or every picture in and below the folder at `path`.
    // Symbolic links are followed; a folder met a second time is noted, not entered.
    // Returns 0 (also when some paths were noted), OV_COLLECTION_E_ARGUMENT for a null
    // or empty path.
    int Add(const char* path);
    // Orders the pictures: those with a date taken by that date, then the others, each
    // part by path (byte order); equal dates by path.
    void Sort();
    // Empties the collection and its notes.
    void Clear();

    const std::vector<COvPhoto>& GetPictures() const { return m_Pictures; }
    const std::vector<COvScanNote>& GetNotes() const { return m_Notes; }

private:
    class Walker;
    std::vector<COvPhoto> m_Pictures;
    std::vector<COvScanNote> m_Notes;
};

// ---------------------------------------------------------------------------
// Versions and the thumbnail cache
// ---------------------------------------------------------------------------

// The longest sides of a picture's made versions; the original file is the largest.
constexpr int OV_VERSION_SIDES[] = {128, 256, 512, 1024};
// The prefix of version names: "orvane-version:<side>:<absolute path>".
constexpr const char* OV_VERSION_PREFIX = "orvane-version:";

// One version of a picture: the name the data layer loads it by, and its size.
struct COvVersion {
    std::string m_strName;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nSide = 0;  // the longest side asked for; 0 for the original file
};

// The versions of `picture`, smallest first: one per side of OV_VERSION_SIDES that is
// smaller than the picture's longest side, then the original file itself.
OV_EXPORT std::vector<COvVersion> OvPictureVersions(const COvPhoto& picture);

// What fetching a version found (COvThumbnails::Fetch).
enum OvVersionState {
    OV_VERSION_REUSED = 1,  // a fresh thumbnail was there (ours or another program's)
    OV_VERSION_MADE = 2,    // made from the original now (and stored when it is kept)
    OV_VERSION_FAILED = 3   // the original cannot be read (now, or recorded before)
};

// The desktop's thumbnail cache: folders normal (128), large (256), x-large (512) and
// xx-large (1024) under the root, each thumbnail a PNG named by the MD5 of its
// picture's file:// URI and marked with that URI and the picture's modification time;
// pictures that cannot be read are recorded under fail/orvane-<version>/. Safe to use
// from several threads: every file is written under a temporary name and renamed.
class OV_EXPORT COvThumbnails {
public:
    // `root`: the folder that holds normal/, large/, ...; null or empty takes
    // $XDG_CACHE_HOME/thumbnails, else $HOME/.cache/thumbnails.
    explicit COvThumbnails(const char* root = nullptr);
    ~COvThumbnails();
    COvThumbnails(const COvThumbnails&) = delete;
    COvThumbnails& operator=(const COvThumbnails&) = delete;

    const std::string& GetRoot() const { return m_strRoot; }
    // The file:// URI of an absolute path, bytes outside the path characters of
    // RFC 3986 percent-encoded as desktop file managers do.
    static std::string FileUri(const std::string& path);
    // Where the thumbnail of `path` for a side of OV_VERSION_SIDES lies (empty for
    // another side), and where its failure is recorded.
    std::string ThumbnailPath(const std::string& path, int side) const;
    std::string FailPath(const std::string& path) const;
    // Whether the version of this side is kept on disk: 128, 256 and 512 always; 1024
    // except for JPEG originals. A stored 1024 PNG of a photo is about 1.3 MB and reads
    // in some 16 ms; a 12 to 24 megapixel JPEG decoded at 1/2 or 1/4 and reduced gives
    // it in 70 to 110 ms. That version is asked for only for the few pictures that
    // fill the window, so its wait is short and rare, while storing it would triple
    // the cache (128, 256 and 512 together take about 0.4 MB per photo). Formats that
    // cannot decode smaller would pay a full decode each time: theirs is stored.
    static bool IsStored(int side, int imageType);

    // The version of the picture at `path` whose longest side is `side`, as a file that
    // the imaging library reads, in `out`: a fresh stored thumbnail as it is, or a new
    // version (stored first when IsStored says so). `*state` (when not null) says
    // which. Returns 0, OV_COLLECTION_E_ARGUMENT, or the imaging library's code when
    // the original cannot be read (then recorded in fail/, and answered with
    // OV_COLLECTION_E_RECORDED without a second try until the picture changes).
    int Fetch(const std::string& path, int side, std::vector<unsigned char>& out,
              int* state = nullptr);

    // What Fetch did so far: versions reused, made, and originals that failed.
    std::int64_t GetReused() const { return m_nReused.load(); }
    std::int64_t GetMade() const { return m_nMade.load(); }
    std::int64_t GetFailed() const { return m_nFailed.load(); }

private:
    std::string m_strRoot;
    std::atomic<std::int64_t> m_nReused{0};
    std::atomic<std::int64_t> m_nMade{0};
    std::atomic<std::int64_t> m_nFailed{0};
};

// Serves version names ("orvane-version:<side>:<path>") to the data layer through a
// COvThumbnails: add one to the control (COvControl::AddStreamCreator) before pictures
// load, and versions are made by the loading threads when a screen first asks for
// them. Other names are left to the other creators. Free() deletes it.
class OV_EXPORT COvVersionCreator : public CQrStreamCreator {
public:
    // `root` as COvThumbnails takes it. Failures to read originals go to the log of
    // `control` when it is not null.
    explicit COvVersionCreator(const char* root = nullptr, COvControl* control = nullptr);
    ~COvVersionCreator() override;

    void Free() override;
    CQrReadStream* CreateStream(const char* name) override;
    void FreeStream(CQrReadStream* stream) override;

    COvThumbnails& GetThumbnails() { return m_Thumbnails; }
    // The version name of `path` for `side`.
    static std::string VersionName(int side, const std::string& path);

private:
    COvThumbnails m_Thumbnails;
    COvControl* m_pControl;
};

// ---------------------------------------------------------------------------
// Layouts
// ---------------------------------------------------------------------------

enum OvCollectionLayout {
    OV_LAYOUT_WALL = 0,     // rows, left to right and top to bottom
    OV_LAYOUT_RING = 1,     // a cylinder around the camera: turn to browse
    OV_LAYOUT_TIMELINE = 2  // by date, receding in depth
};
enum OvCollectionLabels { OV_LABELS_NONE = 0, OV_LABELS_NAME = 1, OV_LABELS_DATE = 2 };

struct COvLayoutOptions {
    int m_nLayout = OV_LAYOUT_WALL;
    int m_nLabels = OV_LABELS_NONE;
    double m_dCell = 100.0;  // the longest side of every picture, in scene units
    double m_dGap = 10.0;    // between pictures
    int m_nColumns = 0;      // wall: pictures per row; 0 picks rows about as long as high
};

// Where a layout puts one picture: the centre and the size in scene units (the
// picture's upright aspect).
struct COvPlacement {
    COv3DPoint m_Pos{0, 0, 0};
    COvSize3D m_Size{0, 0};
};

// Where a camera starts: it shows the first pictures of the layout.
struct COvCameraStart {
    COv3DPoint m_Pos{0, 0, 0};
    COv3DPoint m_Forward{0, 0, 1};
    COv3DPoint m_Up{0, 1, 0};
    unsigned int m_nRange = 1000000;
};

// Places the pictures in the order given (the timeline orders them by date itself:
// the date taken, else the file's time). `places` gets one entry per picture, in the
// pictures' order. Returns 0, OV_COLLECTION_E_EMPTY or OV_COLLECTION_E_ARGUMENT.
OV_EXPORT int OvLayOut(const std::vector<COvPhoto>& pictures, const COvLayoutOptions& options,
                       std::vector<COvPlacement>& places, COvCameraStart& camera);

// A collection shown as scene objects: one image object per picture with its versions,
// and a text object under each when labels are asked for. Owns its objects.
class OV_EXPORT COvCollectionScene {
public:
    COvCollectionScene();
    ~COvCollectionScene();
    COvCollectionScene(const COvCollectionScene&) = delete;
    COvCollectionScene& operator=(const COvCollectionScene&) = delete;

    // Makes the objects of `pictures` laid out by `options` and adds them to `scene`
    // (which may be null). The versions load through the control's stream creators, so
    // a COvVersionCreator must be added to the control. Returns 0, -10004 for a null
    // control, OvLayOut's codes, or the first object's failure (logged by it).
    int Init(COvControl* control, COvScene* scene, const std::vector<COvPhoto>& pictures,
             const COvLayoutOptions& options);
    // Takes the objects out of their scene and destroys them.
    void Exit();

    const std::vector<std::unique_ptr<COvImageObject>>& GetImages() const { return m_Images; }
    const std::vector<std::unique_ptr<COvTextObject>>& GetLabels() const { return m_Labels; }
    const COvCameraStart& GetCameraStart() const { return m_Camera; }

private:
    std::vector<std::unique_ptr<COvImageObject>> m_Images;
    std::vector<std::unique_ptr<COvTextObject>> m_Labels;
    COvCameraStart m_Camera;
};

#endif
