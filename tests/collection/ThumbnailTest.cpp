// The versions in the desktop's thumbnail cache: where they lie, what they carry, and
// when they are made again, reused or not tried.
#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <map>

#include <filesystem>

#include "CollectionFixture.h"
#include "OvHeadlessFixture.h"
#include "OvJpegSample.h"

using namespace ovcolltest;

namespace {

const CPxRGB kRed{255, 0, 0};
const CPxRGB kGreen{0, 255, 0};

// The size and centre colour of a version as the imaging library reads it.
struct Decoded {
    int width = 0, height = 0;
    CPxRGB centre{-1, -1, -1};
};
// Loads the bytes from memory through the imaging library; if loading fails, the result keeps
// width and height 0 and the centre -1,-1,-1, so the size checks fail instead of reading a missing
// image.
Decoded Decode(const Bytes& bytes) {
    CQrMemoryReadStream stream(bytes.data(), bytes.size());
    CPxImageData24 image;
    Decoded d;
    if (image.LoadImageA(&stream, nullptr, 0) == 0) {
        d.width = image.GetWidth();
        d.height = image.GetHeight();
        // Integer halves pick the middle pixel: a 96 x 128 version is read at (48, 64).
        image.GetPixel(d.width / 2, d.height / 2, d.centre);
    }
    return d;
}

}  // namespace

TEST_F(CollectionTest, ThumbnailNamesFollowTheDesktopScheme) {
    struct Case {
        const char* path;
        const char* uri;
    };
    // Each path becomes a file URI in which spaces, the UTF-8 bytes of non-ASCII letters, and ; #
    // % ? are percent-escaped, while slashes and + ( ) ~ _ - . ! $ & ' * , = : @ stay as they are.
    const Case uris[] = {
        {"/home/jens/photos/me.png", "file:///home/jens/photos/me.png"},
        {"/a b/ü+(1);#%?.jpg", "file:///a%20b/%C3%BC+(1)%3B%23%25%3F.jpg"},
        {"/x/~_-.!$&'*,=:@", "file:///x/~_-.!$&'*,=:@"},
    };
    for (const Case& c : uris)
        EXPECT_EQ(COvThumbnails::FileUri(c.path), c.uri);

    COvThumbnails desktop;
    // The fixture points XDG_CACHE_HOME inside the test folder, so the cache root is that folder's
    // cache/thumbnails.
    EXPECT_EQ(desktop.GetRoot(), Thumbnails());
    // The MD5 of the example URI names the file in each size's folder.
    const std::string md5 = "c6ee772d9e49320e97ec29a7eb5b1697.png";
    // Each of the four sides maps to its own folder, and the file name inside is the same hash
    // whatever the side.
    const std::pair<int, const char*> folders[] = {
        {128, "normal"}, {256, "large"}, {512, "x-large"}, {1024, "xx-large"}};
    for (const auto& [side, folder] : folders)
        EXPECT_EQ(desktop.ThumbnailPath("/home/jens/photos/me.png", side),
                  Thumbnails() + "/" + folder + "/" + md5);
    // A side outside those four, 300 here, has no folder, so the path comes back empty.
    EXPECT_EQ(desktop.ThumbnailPath("/home/jens/photos/me.png", 300), "");
    // Failure records use the same hash name, in one folder for the program and its version, apart
    // from the size folders.
    EXPECT_EQ(desktop.FailPath("/home/jens/photos/me.png"),
              Thumbnails() + "/fail/orvane-" + ORVANE_TEST_VERSION + "/" + md5);

    ::unsetenv("XDG_CACHE_HOME");
    // With XDG_CACHE_HOME unset, the root falls back to HOME/.cache/thumbnails, and an unset HOME
    // counts as empty.
    const char* home = std::getenv("HOME");
    EXPECT_EQ(COvThumbnails().GetRoot(), std::string(home ? home : "") + "/.cache/thumbnails");
}

TEST_F(CollectionTest, VersionsAreStoredWithTheirFieldsAndReused) {
    // Stored 1600 x 1200, turned upright to 1200 x 1600 by its orientation; and a PNG.
    const std::string jpeg = Write("p/turned.jpg", JpegWithExif(1600, 1200, kRed, 6, ""));
    const std::string png = Write("p/flat.png", PngOf(1600, 1200, kGreen));
    struct Case {
        std::string path;
        int side, width, height;
        bool stored;
        CPxRGB colour;
    };
    // The longer upright side is scaled to the requested side: the turned JPEG is 1200 x 1600, so
    // at 256 it gives 1200 * 256 / 1600 = 192 x 256. The JPEG's 1024 version is expected not to be
    // stored, while the PNG's is.
    const Case cases[] = {
        {jpeg, 128, 96, 128, true, kRed},  {jpeg, 256, 192, 256, true, kRed},
        {jpeg, 512, 384, 512, true, kRed}, {jpeg, 1024, 768, 1024, false, kRed},
        {png, 128, 128, 96, true, kGreen}, {png, 1024, 1024, 768, true, kGreen},
    };
    COvThumbnails cache;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.side));
        Bytes bytes;
        int state = 0;
        // The first fetch of each path and side finds nothing cached and reports OV_VERSION_MADE.
        ASSERT_EQ(cache.Fetch(c.path, c.side, bytes, &state), 0);
        EXPECT_EQ(state, OV_VERSION_MADE);
        const Decoded made = Decode(bytes);
        EXPECT_EQ(made.width, c.width);
        EXPECT_EQ(made.height, c.height);
        // Only red and green are compared, each within 8, which leaves room for JPEG and scaling
        // error.
        EXPECT_TRUE(std::abs(made.centre.r - c.colour.r) < 8 &&
                    std::abs(made.centre.g - c.colour.g) < 8);

        const std::string file = cache.ThumbnailPath(c.path, c.side);
        // An unstored version leaves no file, so ModeOf gives -1, and the reuse check is skipped.
        if (!c.stored) {
            EXPECT_EQ(ModeOf(file), -1) << "made from the original each time";
            continue;
        }
        // Stored thumbnails are private to the user: the file is 0600 and its folder 0700.
        EXPECT_EQ(ModeOf(file), 0600);
        EXPECT_EQ(ModeOf(std::filesystem::path(file).parent_path()), 0700);
        const PngFacts facts = ReadPng(file);
        ASSERT_TRUE(facts.ok);
        EXPECT_EQ(facts.width, c.width);
        EXPECT_EQ(facts.height, c.height);
        struct stat st;
        ASSERT_EQ(::stat(c.path.c_str(), &st), 0);
        const bool turned = c.path == jpeg;
        // The text chunks hold the source URI, its mtime and byte size, and the upright original
        // size. The JPEG therefore reports 1200 x 1600 even though it is stored 1600 x 1200.
        const std::map<std::string, std::string> want = {
            {"Thumb::URI", "file://" + c.path},
            {"Thumb::MTime", std::to_string(st.st_mtim.tv_sec)},
            {"Thumb::Size", std::to_string(st.st_size)},
            {"Thumb::Image::Width", turned ? "1200" : "1600"},
            {"Thumb::Image::Height", turned ? "1600" : "1200"}};
        for (const auto& [key, value] : want)
            EXPECT_EQ(facts.texts.count(key) ? facts.texts.at(key) : "(none)", value) << key;

        // Fetching the same stored version again reads the file and reports OV_VERSION_REUSED.
        ASSERT_EQ(cache.Fetch(c.path, c.side, bytes, &state), 0);
        EXPECT_EQ(state, OV_VERSION_REUSED);
        EXPECT_EQ(Decode(bytes).width, c.width);
    }
    // Nothing but the thumbnails themselves is left behind.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Thumbnails()))
        EXPECT_TRUE(entry.is_directory() || entry.path().extension() == ".png") << entry.path();
    // Six fetches made versions, and the five stored ones were each fetched once more, giving made
    // 6 and reused 5.
    EXPECT_EQ(cache.GetMade(), 6);
    EXPECT_EQ(cache.GetReused(), 5);
}

TEST_F(CollectionTest, StaleThumbnailsAreRemadeFreshForeignOnesReusedFailuresRecorded) {
    const std::string photo = Write("p/photo.png", PngOf(400, 300, kRed));
    COvThumbnails cache;
    const std::string uri = COvThumbnails::FileUri(photo);
    // This mtime, as text, is what a thumbnail must carry to count as fresh.
    const std::string mtime = std::to_string(MTimeOf(photo));
    // The size folders are created first so the foreign PNG can be written into them.
    for (const char* folder : {"normal", "large", "x-large"})
        std::filesystem::create_directories(Thumbnails() + "/" + folder);
    struct Case {
        const char* what;
        int side;
        std::map<std::string, std::string> texts;
        int state;
        CPxRGB colour;
    };
    // A foreign thumbnail is green; the picture is red.
    const Case cases[] = {
        {"fresh foreign",
         128,
         {{"Thumb::URI", uri}, {"Thumb::MTime", mtime}},
         OV_VERSION_REUSED,
         kGreen},
        {"older picture",
         256,
         {{"Thumb::URI", uri}, {"Thumb::MTime", "12345"}},
         OV_VERSION_MADE,
         kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = cache.ThumbnailPath(photo, c.side);
        // The foreign thumbnail is written at exactly the path the cache looks up.
        ASSERT_TRUE(OvWriteFile(file.c_str(), ForeignThumbnail(c.side, 96, kGreen, c.texts)));
        Bytes bytes;
        int state = 0;
        ASSERT_EQ(cache.Fetch(photo, c.side, bytes, &state), 0);
        EXPECT_EQ(state, c.state);
        EXPECT_TRUE(OvSameColour(Decode(bytes).centre, c.colour, 4));
        // Either way, the file on disk ends up carrying the current mtime: kept when fresh,
        // rewritten when stale.
        EXPECT_EQ(ReadPng(file).texts["Thumb::MTime"], mtime);
    }
    Bytes bytes;
    int state = 0;
    // A broken picture is recorded once, not tried again until it changes.
    const Bytes whole = PngOf(300, 300, kRed);
    // Only the first 60 bytes of a valid PNG are kept, so the picture cannot be decoded.
    const std::string broken = Write("p/broken.png", Bytes(whole.begin(), whole.begin() + 60));
    EXPECT_LT(cache.Fetch(broken, 128, bytes, &state), 0);
    EXPECT_EQ(state, OV_VERSION_FAILED);
    // The failure is stored as a PNG at FailPath, carrying the picture's URI and mtime.
    const PngFacts record = ReadPng(cache.FailPath(broken));
    ASSERT_TRUE(record.ok) << cache.FailPath(broken);
    EXPECT_EQ(record.texts.at("Thumb::URI"), COvThumbnails::FileUri(broken));
    EXPECT_EQ(record.texts.at("Thumb::MTime"), std::to_string(MTimeOf(broken)));
    EXPECT_EQ(ModeOf(cache.FailPath(broken)), 0600);
    EXPECT_EQ(cache.GetFailed(), 1);
    // A later fetch at another side finds the record with a matching mtime and returns
    // OV_COLLECTION_E_RECORDED without trying again.
    EXPECT_EQ(cache.Fetch(broken, 256, bytes, &state), OV_COLLECTION_E_RECORDED);
    EXPECT_EQ(cache.GetFailed(), 1) << "not tried again";

    ASSERT_TRUE(OvWriteFile(broken.c_str(), whole));
    // The whole file is rewritten and its mtime moved 10 seconds later, with UTIME_OMIT leaving
    // the access time alone. This keeps the mtime different from the record's even if the rewrite
    // lands in the same second, so the next fetch tries again and succeeds.
    const struct timespec later[2] = {{0, UTIME_OMIT}, {MTimeOf(broken) + 10, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, broken.c_str(), later, 0), 0);
    EXPECT_EQ(cache.Fetch(broken, 256, bytes, &state), 0);
    EXPECT_EQ(state, OV_VERSION_MADE);
}
