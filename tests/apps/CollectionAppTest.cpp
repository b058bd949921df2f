// Folders of photos given to the program in place of a scene file: rendered with each
// photo upright in its box, imported as a scene file that renders the same, and bad
// command lines refused.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "AppProcess.h"
#include "AppTestSupport.h"
#include "CollectionFixture.h"

namespace {

using nlohmann::json;
using ovcolltest::JpegWithExif;
using ovcolltest::PngOf;

struct Photo {
    const char* name;
    int width, height;  // upright
    CPxRGB colour;
};

// Photos of one colour each: a JPEG stored on its side with an EXIF orientation, one
// with a date taken, a PNG in a nested folder with a UTF-8 name; and a file that is no
// picture.
const Photo kPhotos[] = {
    {"flat.jpg", 320, 240, {200, 40, 40}},
    {"turned.jpg", 200, 320, {40, 180, 60}},
    {"dated.jpg", 300, 300, {230, 200, 40}},
    {"sub/ünïcode photo.png", 300, 200, {40, 60, 200}},
};

class CollectionAppTest : public ovcolltest::CollectionTest {
protected:
    void SetUp() override {
        CollectionTest::SetUp();
        Write("photos/flat.jpg", JpegWithExif(320, 240, kPhotos[0].colour, 1, ""));
        Write("photos/turned.jpg", JpegWithExif(320, 200, kPhotos[1].colour, 6, ""));
        Write("photos/dated.jpg",
              JpegWithExif(300, 300, kPhotos[2].colour, 1, "2021:06:01 10:00:00"));
        Write("photos/sub/ünïcode photo.png", PngOf(300, 200, kPhotos[3].colour));
        Write("photos/notes.txt", {'n', 'o'});
    }

    // Renders `paths` (a folder or a scene file) with its layout; returns the layout.
    json Render(const std::vector<std::string>& paths, const std::string& png) {
        std::vector<std::string> arguments = {"render"};
        arguments.insert(arguments.end(), paths.begin(), paths.end());
        arguments.insert(arguments.end(), {"-o", png, "--layout", Path("layout.json")});
        AppProcess app;
        EXPECT_EQ(RunApp(app, arguments), 0) << app.Err();
        json layout;
        std::ifstream(Path("layout.json")) >> layout;
        return layout;
    }
};

// Each photo is one picture with its upright aspect, showing its colour in its box.
void ExpectPhotosInTheirBoxes(const json& layout, const CPxImageData24& image,
                              const std::string& folder) {
    ASSERT_FALSE(image.IsEmpty());
    int pictures = 0;
    for (const json& entry : layout) {
        if (entry["type"] != "picture")
            continue;
        ++pictures;
        const Photo* photo = nullptr;
        for (const Photo& p : kPhotos)
            photo = entry["id"] == folder + "/" + p.name ? &p : photo;
        ASSERT_NE(photo, nullptr) << entry["id"];
        SCOPED_TRACE(photo->name);
        const AppBox box{entry["box"][0], entry["box"][1], entry["box"][2], entry["box"][3]};
        EXPECT_NEAR(static_cast<double>(box.width) / box.height,
                    static_cast<double>(photo->width) / photo->height, 0.05);
        const AppBox inner{box.x + box.width / 10, box.y + box.height / 10, box.width * 8 / 10,
                           box.height * 8 / 10};
        EXPECT_GT(CountNear(image, inner, photo->colour, 12), inner.width * inner.height * 9 / 10);
    }
    EXPECT_EQ(pictures, 4);
}

TEST_F(CollectionAppTest, FolderRendersEachPhotoUprightInItsBox) {
    AppProcess app;
    const json layout = Render({Path("photos")}, Path("folder.png"));
    ExpectPhotosInTheirBoxes(layout, LoadPicture(Path("folder.png")), Path("photos"));
}

// The imported scene names the stored versions by their files and renders the very
// pixels the folder renders; a second import makes nothing.
TEST_F(CollectionAppTest, ImportWritesASceneThatRendersTheSame) {
    AppProcess first, second;
    const std::string scene = Path("scene.json");
    ASSERT_EQ(RunApp(first, {"import", Path("photos"), "-o", scene, "--versions"}), 0)
        << first.Err();
    EXPECT_NE(first.Out().find("versions: 8 made, 0 reused, 0 failed"), std::string::npos)
        << first.Out();
    EXPECT_NE(first.Err().find("notes.txt: not a picture"), std::string::npos) << first.Err();
    ASSERT_EQ(RunApp(second, {"import", Path("photos"), "-o", scene, "--versions"}), 0);
    EXPECT_NE(second.Out().find("versions: 0 made, 8 reused"), std::string::npos) << second.Out();

    const json file = json::parse(std::ifstream(scene));
    int stored = 0;
    for (const json& object : file["objects"]) {
        for (const json& version : object["versions"])
            stored += version["name"].get<std::string>().rfind(Thumbnails(), 0) == 0;
    }
    EXPECT_EQ(stored, 8);  // 128 and 256 of each

    const json fromFolder = Render({Path("photos")}, Path("folder.png"));
    const json fromScene = Render({scene}, Path("scene.png"));
    ExpectPhotosInTheirBoxes(fromScene, LoadPicture(Path("scene.png")), Path("photos"));
    const CPxImageData24 a = LoadPicture(Path("folder.png"));
    const CPxImageData24 b = LoadPicture(Path("scene.png"));
    ASSERT_EQ(a.GetWidth(), b.GetWidth());
    ASSERT_EQ(a.GetHeight(), b.GetHeight());
    int differing = 0;
    for (int y = 0; y < a.GetHeight(); ++y)
        differing += std::memcmp(a.GetScanLine(y), b.GetScanLine(y), 3 * a.GetWidth()) != 0;
    EXPECT_EQ(differing, 0) << "rows that differ";
}

// A scene file is UTF-8: a photo whose name is not is left out, the rest written.
TEST_F(CollectionAppTest, ImportLeavesOutNamesThatAreNotUtf8) {
    Write("odd/bad\xff.png", PngOf(40, 30, kPhotos[0].colour));
    Write("odd/good.png", PngOf(40, 30, kPhotos[1].colour));
    AppProcess app;
    EXPECT_EQ(RunApp(app, {"import", Path("odd"), "-o", Path("odd.json")}), 4) << app.Err();
    EXPECT_NE(app.Err().find("its name is not UTF-8"), std::string::npos) << app.Err();
    const json file = json::parse(std::ifstream(Path("odd.json")));
    ASSERT_EQ(file["objects"].size(), 1u);
    EXPECT_EQ(file["objects"][0]["id"], Path("odd/good.png"));
}

// A version may leave out its size: the header gives it, upright.
TEST_F(CollectionAppTest, VersionWithoutSizeIsProbed) {
    const json scene = {{"cameras", {{{"position", {0, 0, 0}}}}},
                        {"objects",
                         {{{"type", "picture"},
                           {"id", "turned"},
                           {"position", {0, 0, 3000}},
                           {"size", {200, 320}},
                           {"versions", {{{"name", Path("photos/turned.jpg")}}}}}}}};
    std::ofstream(Path("probe.json")) << scene.dump();
    AppProcess app;
    ASSERT_EQ(RunApp(app, {"render", Path("probe.json"), "-o", Path("probe.png"), "--layout",
                           Path("layout.json")}),
              0)
        << app.Err();
    json layout;
    std::ifstream(Path("layout.json")) >> layout;
    ASSERT_EQ(layout.size(), 1u);
    const CPxImageData24 image = LoadPicture(Path("probe.png"));
    const json& b = layout[0]["box"];
    const AppBox inner{b[0].get<int>() + 10, b[1].get<int>() + 10, b[2].get<int>() - 20,
                       b[3].get<int>() - 20};
    EXPECT_GT(CountNear(image, inner, kPhotos[1].colour, 12), inner.width * inner.height * 9 / 10);
}

TEST_F(CollectionAppTest, BadArgumentsAreRefused) {
    Write("empty/notes.txt", {'n', 'o'});
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* message;
    } cases[] = {
        {{"import", Path("photos")}, 2, "--output is required"},
        {{"import", "-o", Path("s.json")}, 2, "paths is required"},
        {{"import", Path("photos"), "-o", Path("s.json"), "--layout", "spiral"}, 2, "spiral"},
        {{"import", Path("photos"), "-o", Path("s.json"), "--labels", "colour"}, 2, "colour"},
        {{"render", Path("photos"), "-o", Path("o.png"), "--arrange", "grid"}, 2, "grid"},
        {{"import", Path("empty"), "-o", Path("s.json")}, 3, "no pictures found"},
        {{"render", Path("empty"), "-o", Path("o.png")}, 3, "no pictures found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        AppProcess app;
        EXPECT_EQ(RunApp(app, c.arguments), c.status) << app.Err();
        EXPECT_NE(app.Err().find(c.message), std::string::npos) << app.Err();
    }
}

}  // namespace
