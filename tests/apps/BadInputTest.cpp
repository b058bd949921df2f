// Bad scene files and command lines: each is refused with a message that names the
// place of the fault and an exit status that tells its kind, and nothing is written
// (but for a picture that cannot be loaded, which is left out of the frame).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "AppProcess.h"
#include "AppTestSupport.h"
#include "QrTestServer.h"

namespace {

// One refused input: the scene text written as bad.json, extra command-line options, and the exit
// status and stderr text expected.
struct BadCase {
    const char* name;
    const char* scene;  // null: no scene file is written
    std::vector<std::string> options;
    // Exit status expected: 3 for a fault in the scene or its files, 2 for a fault on the command
    // line, 4 when a frame is still written with a picture left out.
    int status;
    const char* message;
};

// A scene with one picture; each case breaks one thing of it.
#define PICTURE(body) R"({"type": "picture", "id": "a", "position": [0, 0, 2000], )" body "}"
// One camera and the given objects; SCENE("") is a valid scene with no objects, so the option
// cases fail only on their option.
#define SCENE(objects) R"({"cameras": [{"id": "c"}], "objects": [)" objects "]}"
// Names pic.png at 8 x 6, the size of the picture written into the folder before the loop.
#define VERSION R"("versions": [{"name": "pic.png", "width": 8, "height": 6}])"

TEST(BadInputTest, IsRefusedWithItsPlaceAndStatus) {
    // Files that would cost far more to parse than a scene ever needs.
    const std::string deep(100000, '[');
    // 2000001 zeros in one array, one more value than the two million the message names.
    std::string many = "[";
    for (int i = 0; i < 2000000; ++i)
        many += "0,";
    many += "0]";
    // One byte more than 32 MiB (33554432 bytes), so the size limit is hit before any parsing.
    const std::string huge((std::size_t{32} << 20) + 1, ' ');
    // The deep case expects column 65, where the 65th '[' goes past 64 levels. Two cases name
    // bad.json itself as a picture version: without a size its header cannot be read (status 3);
    // with a size it only fails to load at render time (status 4).
    const BadCase cases[] = {
        {"syntax", "{\n  \"cameras\": [}", {}, 3, "bad.json:2:15: syntax error"},
        {"empty", "", {}, 3, "bad.json:1:1: syntax error"},
        {"not an object", "[]", {}, 3, "bad.json: top level: expected an object, found an array"},
        {"missing cameras",
         R"({"objects": []})",
         {},
         3,
         "top level: missing required key \"cameras\""},
        {"missing field",
         SCENE(PICTURE(R"("size": [4, 3])")),
         {},
         3,
         "missing required key \"versions\""},
        {"size not in the header",
         SCENE(PICTURE(R"("size": [4, 3], "versions": [{"name": "bad.json", "height": 6}])")),
         {},
         3,
         "/objects/0/versions/0/name: cannot read the size of "},
        {"wrong type",
         SCENE(PICTURE(R"("size": [4, "tall"], )" VERSION)),
         {},
         3,
         "/objects/0/size/1: expected a number, found \"tall\""},
        {"unknown key",
         SCENE(PICTURE(R"("size": [4, 3], "colour": "#ffffff", )" VERSION)),
         {},
         3,
         "/objects/0/colour: unknown key \"colour\""},
        {"out of range",
         SCENE(PICTURE(
             R"("size": [4, 3], "versions": [{"name": "pic.png", "width": 0, "height": 6}])")),
         {},
         3,
         "/objects/0/versions/0/width: must be a whole number from 1 to 32768, found 0"},
        {"missing picture",
         SCENE(PICTURE(
             R"("size": [4, 3], "versions": [{"name": "gone.png", "width": 8, "height": 6}])")),
         {},
         3,
         "/objects/0/versions/0/name: no picture file at "},
        {"bad colour",
         R"({"screen": {"background": "#12345"}, "cameras": [{}], "objects": []})",
         {},
         3,
         "/screen/background: expected a colour as \"#rrggbb\", found \"#12345\""},
        {"twice the same id",
         SCENE(PICTURE(R"("size": [4, 3], )" VERSION) ", " PICTURE(R"("size": [4, 3], )" VERSION)),
         {},
         3,
         "/objects/1: id \"a\" is used twice (also at /objects/0)"},
        {"unknown type",
         SCENE(R"({"type": "circle"})"),
         {},
         3,
         "/objects/0/type: expected \"picture\", \"text\" or \"line\", found \"circle\""},
        {"parallel camera",
         R"({"cameras": [{"forward": [0, 0, 2], "up": [0, 0, -1]}], "objects": []})",
         {},
         3,
         "/cameras/0: \"forward\" and \"up\" must not be parallel"},
        {"no such file", nullptr, {}, 3, "gone.json: cannot read the scene file"},
        {"deep", deep.c_str(), {}, 3, "bad.json:1:65: nested deeper than 64 levels"},
        {"many values", many.c_str(), {}, 3, "bad.json: more than 2000000 values"},
        {"huge", huge.c_str(), {}, 3, "bad.json: larger than 32 MB"},
        {"number overflow",
         R"({"cameras": [{"focus": 1e999}], "objects": []})",
         {},
         3,
         "bad.json: number overflow parsing '1e999'"},
        // A file that is there but no picture: the frame is written without it.
        {"unreadable picture",
         SCENE(PICTURE(
             R"("size": [4, 3], "versions": [{"name": "bad.json", "width": 8, "height": 6}])")),
         {},
         4,
         "cannot load the picture "},
        {"no such camera", SCENE(""), {"--camera", "side"}, 2, "the scene has no camera \"side\""},
        {"bad size", SCENE(""), {"--size", "640by480"}, 2, "--size: expected WIDTHxHEIGHT"},
        {"bad option", SCENE(""), {"--frame", "3"}, 2, "--frame"},
        {"step not a number", SCENE(""), {"--step", "nan,0,0"}, 2, "--step: expected three"},
        {"endless step", SCENE(""), {"--step", "0,-inf,0"}, 2, "--step: expected three"},
        {"endless pan", SCENE(""), {"--pan", "inf"}, 2, "--pan"},
        {"timeout not a number",
         SCENE(""),
         {"--timeout", "nan"},
         2,
         "--timeout: expected a number"},
    };
    // Every case shares this folder; bad.json and out.png are rewritten or removed in each pass.
    const QrTempDir dir;
    // Needed by every case that names pic.png, so their only fault is the one they test.
    WriteTestPicture(dir.Path() + "/pic.png", 8, 6);
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // gone.json is never written, so a null scene gives a path with no file.
        std::string file = dir.Path() + "/gone.json";
        if (c.scene != nullptr) {
            file = dir.Path() + "/bad.json";
            // The temporary stream is flushed and closed at the end of this statement, before the
            // program reads the file; each case overwrites the last case's scene.
            std::ofstream(file) << c.scene;
        }
        const std::string output = dir.Path() + "/out.png";
        // The options come after the scene path and -o, so a bad option is parsed with an
        // otherwise valid command line.
        std::vector<std::string> arguments = {"render", file, "-o", output};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        AppProcess app;
        // The program's stderr is printed on a mismatch, so the failed case shows what it said.
        EXPECT_EQ(RunApp(app, arguments), c.status) << app.Err();
        // Matched as a substring, so a case can give only the stable part, such as the text before
        // a full path.
        EXPECT_NE(app.Err().find(c.message), std::string::npos) << app.Err();
        struct stat info {};
        // A frame must exist exactly when the status is 4; any other refusal writes nothing.
        EXPECT_EQ(stat(output.c_str(), &info) == 0, c.status == 4) << "output written or not";
        // Clears the frame so the next case's stat check starts from no file.
        std::remove(output.c_str());
    }
}

}  // namespace
