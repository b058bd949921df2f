// Versions of a picture, layouts, and the scene objects of a collection.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "OvCollection.h"
#include "OvControl.h"
#include "OvScene.h"
#include "Pixmere.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// The view a start is framed for: a 1280 x 720 window at the projection's default
// focus of 2000 shows 0.64 x 0.36 scene units per unit of depth.
constexpr double kViewWidth = 1280.0 / 2000.0;
constexpr double kViewHeight = 720.0 / 2000.0;
// The ring is at least this many pictures around, so that it stays far enough from
// the camera for a picture to take a part of the view, not all of it.
constexpr int kRingMinColumns = 48;

// Fits the picture into a square of side cell and keeps its aspect: a 4000 x 3000 picture with
// cell 1 gets a 1 x 0.75 box. A picture with no known size (longest side 0 or less) gets the whole
// square.
COvSize3D BoxOf(const COvPhoto& picture, double cell) {
    const double longest = std::max(picture.m_nWidth, picture.m_nHeight);
    if (longest <= 0)
        return COvSize3D{cell, cell};
    return COvSize3D{cell * picture.m_nWidth / longest, cell * picture.m_nHeight / longest};
}

// The camera range is twice the given depth, clamped to between 1e6 and 4e9 so that the cast to
// unsigned int stays in range. A depth of 300 gives 1e6, and a depth of 3e9 gives 4e9.
unsigned int RangeFor(double depth) {
    return static_cast<unsigned int>(std::min(4.0e9, std::max(1.0e6, 2.0 * depth)));
}

// Lays the pictures out row by row on the z = 0 plane, left to right and then downward (y
// negative). The camera stands at negative z and looks along +z.
void LayWall(const std::vector<COvPhoto>& pictures, const COvLayoutOptions& o,
             std::vector<COvPlacement>& places, COvCameraStart& camera) {
    const int n = static_cast<int>(pictures.size());
    // With no column count given, the grid is as close to square as possible: 10 pictures give
    // ceil(sqrt(10)) = 4 columns and (10 + 3) / 4 = 3 rows.
    const int columns =
        o.m_nColumns > 0 ? o.m_nColumns : static_cast<int>(std::ceil(std::sqrt(double(n))));
    const int rows = (n + columns - 1) / columns;
    const double pitch = o.m_dCell + o.m_dGap;
    for (int i = 0; i < n; ++i) {
        places[i].m_Pos = OV_3DPOINT((i % columns) * pitch, -(i / columns) * pitch, 0);
        places[i].m_Size = BoxOf(pictures[i], o.m_dCell);
    }
    // The start frames the first few columns of the first few rows.
    const int shownColumns = std::min(columns, 5);
    const int shownRows = std::min(rows, 3);
    // This is the distance at which the shown block fits both the view's width and its height,
    // plus 5%. With pitch 1.1, 5 columns need 5.5 / 0.64 ≈ 8.6 and 3 rows need 3.3 / 0.36 ≈ 9.17,
    // so the camera stands 1.05 x 9.17 ≈ 9.6 back.
    const double distance =
        1.05 * std::max(shownColumns * pitch / kViewWidth, shownRows * pitch / kViewHeight);
    // Aims the camera at the centre of the shown block. The first picture's centre is at the
    // origin, so the block's centre lies half of (count - 1) pitches away on each axis.
    camera.m_Pos =
        OV_3DPOINT((shownColumns - 1) * pitch / 2, -(shownRows - 1) * pitch / 2, -distance);
    camera.m_Forward = OV_3DPOINT(0, 0, 1);
    camera.m_Up = OV_3DPOINT(0, 1, 0);
    // Adding the distance to both extents of the grid gives more than the depth of the farthest
    // picture, so the whole wall stays within range.
    camera.m_nRange = RangeFor(distance + rows * pitch + columns * pitch);
}

// Places the pictures around a vertical cylinder centred on the camera, filling the columns by
// angle. The picture at angle 0 lies straight ahead along +z.
void LayRing(const std::vector<COvPhoto>& pictures, const COvLayoutOptions& o,
             std::vector<COvPlacement>& places, COvCameraStart& camera) {
    const int n = static_cast<int>(pictures.size());
    const double pitch = o.m_dCell + o.m_dGap;
    // Rows stacked so that the ring's height stays within the view from its centre.
    const int rows = std::max(1, static_cast<int>(std::sqrt(n * 0.05)));
    // Uses enough columns to hold all pictures in the rows, but never fewer than kRingMinColumns.
    // 100 pictures in 2 rows get 50 columns; 10 pictures in 1 row still get 48, and most of that
    // ring stays empty.
    const int columns = std::max(kRingMinColumns, (n + rows - 1) / rows);
    // The radius is chosen so that the circumference is columns x pitch, which puts neighbours one
    // pitch apart along the ring.
    const double radius = columns * pitch / (2 * kPi);
    for (int i = 0; i < n; ++i) {
        const double angle = 2 * kPi * (i % columns) / columns;
        // The rows are centred on y = 0 with the first row on top: 3 rows sit at +pitch, 0 and
        // -pitch.
        const double y = ((rows - 1) / 2.0 - i / columns) * pitch;
        places[i].m_Pos = OV_3DPOINT(radius * std::sin(angle), y, radius * std::cos(angle));
        places[i].m_Size = BoxOf(pictures[i], o.m_dCell);
    }
    camera.m_Pos = OV_3DPOINT(0, 0, 0);
    camera.m_Forward = OV_3DPOINT(0, 0, 1);
    camera.m_Up = OV_3DPOINT(0, 1, 0);
    camera.m_nRange = RangeFor(radius + rows * pitch);
}

// Places the pictures in date order along +z, alternating left and right of the line the camera
// looks down. The sort works on indices, so each placement still lines up with its picture.
void LayTimeline(const std::vector<COvPhoto>& pictures, const COvLayoutOptions& o,
                 std::vector<COvPlacement>& places, COvCameraStart& camera) {
    const int n = static_cast<int>(pictures.size());
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // m_strDate holds the date taken, else the file's time, in an order that sorts.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const COvPhoto& pa = pictures[a];
        const COvPhoto& pb = pictures[b];
        return pa.m_strDate != pb.m_strDate ? pa.m_strDate < pb.m_strDate
                                            : pa.m_strPath < pb.m_strPath;
    });
    const double pitch = o.m_dCell + o.m_dGap;
    // Two files of pictures, left and right of the camera's path, receding in turn.
    for (int rank = 0; rank < n; ++rank) {
        COvPlacement& place = places[order[rank]];
        // Even ranks go left (negative x) and odd ranks go right. Each rank is half a pitch deeper
        // than the one before, so each side advances one pitch per picture.
        const double side = rank % 2 == 0 ? -1 : 1;
        place.m_Pos = OV_3DPOINT(side * pitch * 0.6, 0, rank * pitch * 0.5);
        place.m_Size = BoxOf(pictures[order[rank]], o.m_dCell);
    }
    // A fixed distance that frames 2.2 pitches across the view's width, plus 5%. With pitch 1.1
    // this is 1.05 x 2.42 / 0.64 ≈ 3.97.
    const double distance = 1.05 * 2.2 * pitch / kViewWidth;
    camera.m_Pos = OV_3DPOINT(0, 0, -distance);
    camera.m_Forward = OV_3DPOINT(0, 0, 1);
    camera.m_Up = OV_3DPOINT(0, 1, 0);
    camera.m_nRange = RangeFor(distance + n * pitch * 0.5);
}

// In name mode the label is the part of the path after the last '/', or the whole path if it has
// none. Any other mode gives the date text.
std::string LabelOf(const COvPhoto& picture, int labels) {
    if (labels == OV_LABELS_NAME) {
        const std::size_t slash = picture.m_strPath.find_last_of('/');
        return slash == std::string::npos ? picture.m_strPath : picture.m_strPath.substr(slash + 1);
    }
    // "YYYY:MM:DD HH:MM:SS" shown as "YYYY-MM-DD HH:MM".
    std::string date = picture.m_strDate.substr(0, 16);
    // Only the first 10 characters, the date part, have ':' turned into '-'; the time keeps its
    // colons. A shorter date string is used as far as it goes.
    for (std::size_t i = 0; i < date.size() && i < 10; ++i)
        date[i] = date[i] == ':' ? '-' : date[i];
    return date;
}

}  // namespace

// Walks OV_VERSION_SIDES in order and stops at the first side that is not smaller than the
// picture's longest side, or that PxFitSize cannot fit. Each side before that gets a version named
// through VersionName. The picture itself is always appended last, so the list is never empty, and
// its front is the first version made, or the picture when none was made.
std::vector<COvVersion> OvPictureVersions(const COvPhoto& picture) {
    std::vector<COvVersion> versions;
    const int longest = std::max(picture.m_nWidth, picture.m_nHeight);
    for (const int side : OV_VERSION_SIDES) {
        COvVersion v;
        if (side >= longest || PxFitSize(picture.m_nWidth, picture.m_nHeight, side, side,
                                         &v.m_nWidth, &v.m_nHeight) != 0)
            break;
        v.m_strName = COvVersionCreator::VersionName(side, picture.m_strPath);
        v.m_nSide = side;
        versions.push_back(std::move(v));
    }
    COvVersion original;
    original.m_strName = picture.m_strPath;
    original.m_nWidth = picture.m_nWidth;
    original.m_nHeight = picture.m_nHeight;
    versions.push_back(std::move(original));
    return versions;
}

// Fills one placement per picture, in picture order, together with a camera start. On any error
// the places are left empty.
int OvLayOut(const std::vector<COvPhoto>& pictures, const COvLayoutOptions& options,
             std::vector<COvPlacement>& places, COvCameraStart& camera) {
    places.clear();
    if (pictures.empty())
        return OV_COLLECTION_E_EMPTY;
    // The checks are written as negations so that a NaN cell or gap is rejected too.
    if (!(options.m_dCell > 0) || !(options.m_dGap >= 0) || options.m_nColumns < 0)
        return OV_COLLECTION_E_ARGUMENT;
    places.resize(pictures.size());
    // The camera start is reset before the layout runs, so any field a layout leaves unset keeps
    // its default.
    camera = COvCameraStart();
    switch (options.m_nLayout) {
        case OV_LAYOUT_WALL:
            LayWall(pictures, options, places, camera);
            return 0;
        case OV_LAYOUT_RING:
            LayRing(pictures, options, places, camera);
            return 0;
        case OV_LAYOUT_TIMELINE:
            LayTimeline(pictures, options, places, camera);
            return 0;
        default:
            places.clear();
            return OV_COLLECTION_E_ARGUMENT;
    }
}

// ---------------------------------------------------------------------------
// COvCollectionScene
// ---------------------------------------------------------------------------

COvCollectionScene::COvCollectionScene() = default;

COvCollectionScene::~COvCollectionScene() {
    Exit();
}

// Releases any earlier content. Then builds one image object per picture at its layout place and,
// if labels are wanted, one text label under each, adding each object to the scene when one is
// given. On failure, everything made so far is released through Exit, although m_Camera may
// already hold the new start.
int COvCollectionScene::Init(COvControl* control, COvScene* scene,
                             const std::vector<COvPhoto>& pictures,
                             const COvLayoutOptions& options) {
    Exit();
    if (control == nullptr)
        return OV_E_NULL_CONTROL;
    // The label mode is checked before any layout or object work happens.
    if (options.m_nLabels < OV_LABELS_NONE || options.m_nLabels > OV_LABELS_DATE)
        return OV_COLLECTION_E_ARGUMENT;
    std::vector<COvPlacement> places;
    int rc = OvLayOut(pictures, options, places, m_Camera);
    if (rc != 0)
        return rc;
    m_Images.reserve(pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const std::vector<COvVersion> versions = OvPictureVersions(pictures[i]);
        auto image = std::make_unique<COvImageObject>();
        // The first version becomes the object's first image and the rest are added after it, so
        // the object holds its images in the order OvPictureVersions returns.
        const COvVersion& first = versions.front();
        rc = image->Init(control, first.m_strName.c_str(), places[i].m_Pos, places[i].m_Size,
                         OV_SIZE(first.m_nWidth, first.m_nHeight), 0, 1, nullptr, nullptr,
                         COvFrameStyle{}, 0, 0);
        for (std::size_t v = 1; rc == 0 && v < versions.size(); ++v)
            rc = image->AddImage(versions[v].m_strName.c_str(),
                                 OV_SIZE(versions[v].m_nWidth, versions[v].m_nHeight), 0, 0);
        if (rc != 0) {
            Exit();
            return rc;
        }
        // The object is added to the scene before ownership moves into m_Images. Moving the
        // unique_ptr does not change the object's address, so the scene's pointer stays valid.
        if (scene != nullptr)
            scene->AddObject(image.get());
        m_Images.push_back(std::move(image));
    }
    if (options.m_nLabels == OV_LABELS_NONE)
        return 0;
    // The label height is 8% of the cell: a cell of 1 gives labels 0.08 high.
    const double height = options.m_dCell * 0.08;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        auto label = std::make_unique<COvTextObject>();
        const COvPlacement& place = places[i];
        // Puts the label's centre below the picture's box: the picture's centre, minus half the
        // picture's height, minus 0.2 of the layout gap, minus half the label's height.
        const COv3DPoint pos =
            OV_3DPOINT(place.m_Pos.x,
                       place.m_Pos.y - place.m_Size.height / 2 - options.m_dGap * 0.2 - height / 2,
                       place.m_Pos.z);
        rc = label->Init(control, LabelOf(pictures[i], options.m_nLabels).c_str(), COvTextStyle(),
                         pos, OV_SIZE3D(options.m_dCell, height), OV_SIZE(0, 0), 0, 1, nullptr,
                         COvFrameStyle{});
        if (rc != 0) {
            Exit();
            return rc;
        }
        // The label keeps its bitmap's aspect at the height chosen.
        COvSize bitmap{0, 0};
        // The width follows the bitmap's aspect: a 300 x 30 bitmap at height 0.08 gets width 0.8.
        // Without a recommended size, the label keeps the full cell width it was given at Init.
        if (label->GetRecommendedSize(bitmap) && bitmap.height > 0)
            label->SetSize(OV_SIZE3D(height * bitmap.width / bitmap.height, height));
        if (scene != nullptr)
            scene->AddObject(label.get());
        m_Labels.push_back(std::move(label));
    }
    return 0;
}

// Labels are exited before images, and then both lists are cleared, which destroys the objects.
// Calling Exit again with empty lists does nothing.
void COvCollectionScene::Exit() {
    // Exit takes each object out of its scene.
    for (auto& label : m_Labels)
        label->Exit();
    for (auto& image : m_Images)
        image->Exit();
    m_Labels.clear();
    m_Images.clear();
}
