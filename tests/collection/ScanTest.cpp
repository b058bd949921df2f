// A folder scan: every picture with its upright size and date, and one note for each
// path that is no usable picture.
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "CollectionFixture.h"

using namespace ovcolltest;

namespace {
const CPxRGB kRed{255, 0, 0};
}

TEST_F(CollectionTest, ScanFindsEveryPictureUprightAndNotesEverythingElse) {
    // Stored 200 x 100 with orientation 6: upright 100 x 200, and a date taken.
    const std::string turned =
        Write("photos/a b.jpg", JpegWithExif(200, 100, kRed, 6, "2021:05:01 10:00:00"));
    const std::string early =
        Write("photos/z.jpg", JpegWithExif(40, 30, kRed, 1, "2019:01:02 03:04:05"));
    const std::string utf8 = Write("photos/nested/deeper/ünï 写真.png", PngOf(64, 48, kRed));
    const std::string plain = Write("photos/nested/b.png", PngOf(10, 20, kRed));
    const std::string text = Write("photos/notes.txt", Bytes{'h', 'i', '\n'});
    const Bytes png = PngOf(10, 10, kRed);
    const std::string cut = Write("photos/cut.png", Bytes(png.begin(), png.begin() + 20));
    Write("photos/.hidden.png", PngOf(8, 8, kRed));
    ASSERT_EQ(::symlink("..", Path("photos/nested/loop").c_str()), 0);
    ASSERT_EQ(::symlink("/nonexistent/picture.jpg", Path("photos/dangling.jpg").c_str()), 0);
    // Root reads files whatever their mode, so unreadability is shown by a pipe (never
    // opened: it would wait for a writer) and, for other users, a file of mode 000.
    ASSERT_EQ(::mkfifo(Path("photos/pipe.jpg").c_str(), 0600), 0);
    const bool root = ::geteuid() == 0;
    if (!root) {
        Write("photos/locked.png", PngOf(8, 8, kRed));
        ::chmod(Path("photos/locked.png").c_str(), 0);
    }

    COvCollection collection;
    EXPECT_EQ(collection.Add(nullptr), OV_COLLECTION_E_ARGUMENT);
    ASSERT_EQ(collection.Add(Path("photos").c_str()), 0);
    collection.Sort();

    struct Want {
        std::string path;
        int width, height;
        bool taken;
        std::string date;
    };
    const Want pictures[] = {
        {early, 40, 30, true, "2019:01:02 03:04:05"},
        {turned, 100, 200, true, "2021:05:01 10:00:00"},
        {plain, 10, 20, false, ""},
        {utf8, 64, 48, false, ""},
    };
    const auto& got = collection.GetPictures();
    ASSERT_EQ(got.size(), std::size(pictures));
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(pictures[i].path);
        EXPECT_EQ(got[i].m_strPath, pictures[i].path);
        EXPECT_EQ(got[i].m_nWidth, pictures[i].width);
        EXPECT_EQ(got[i].m_nHeight, pictures[i].height);
        EXPECT_EQ(got[i].m_bDateTaken, pictures[i].taken);
        if (pictures[i].taken)
            EXPECT_EQ(got[i].m_strDate, pictures[i].date);
        else
            EXPECT_EQ(got[i].m_strDate.size(), 19u) << "the file's time stands in";
        EXPECT_EQ(got[i].m_nMTime, MTimeOf(pictures[i].path));
        struct stat st;
        ASSERT_EQ(::stat(pictures[i].path.c_str(), &st), 0);
        EXPECT_EQ(got[i].m_nFileSize, st.st_size);
    }

    std::map<std::string, int> notes;
    for (const COvScanNote& note : collection.GetNotes())
        EXPECT_TRUE(notes.emplace(note.m_strPath, note.m_nReason).second) << note.m_strPath;
    std::map<std::string, int> want = {
        {text, OV_SCAN_NOT_PICTURE},
        {cut, OV_SCAN_DAMAGED},
        {Path("photos/nested/loop"), OV_SCAN_LINK_LOOP},
        {Path("photos/dangling.jpg"), OV_SCAN_MISSING},
        {Path("photos/pipe.jpg"), OV_SCAN_SPECIAL},
    };
    if (!root)
        want[Path("photos/locked.png")] = OV_SCAN_UNREADABLE;
    EXPECT_EQ(notes, want);

    // A path that is not there is a note too, never a stop.
    EXPECT_EQ(collection.Add(Path("gone").c_str()), 0);
    EXPECT_EQ(collection.GetNotes().back().m_nReason, OV_SCAN_MISSING);
    EXPECT_EQ(collection.GetPictures().size(), std::size(pictures));
}
