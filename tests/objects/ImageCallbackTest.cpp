// An image's selection callback that changes the scene while the camera walks it or
// the screen draws it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "ObjectsFixture.h"

using namespace ovobjtest;
using ovscreentest::ProbeObject;

namespace {

std::function<void(COvImageInfo* next)> g_onSelect;

void Select(const COvImageInfoList*, COvImageInfoList*, COvImageInfo*, COvImageInfo* next) {
    if (g_onSelect)
        g_onSelect(next);
}

// An image at the centre of the stage's view, followed in the scene by `count` small
// probes in a row, all in view.
struct Row {
    Row(Stage& stage, int count, int visible, const char* file = "missing.png") {
        image.Init(&stage.log.control, file, OV_3DPOINT(0, 0, 0), OV_SIZE3D(10, 10), OV_SIZE(8, 8),
                   0, visible, nullptr, &Select, COvFrameStyle{0, 0, {0, 0, 0}}, 0, 0);
        stage.scene.AddObject(&image);
        for (int i = 0; i < count; ++i) {
            probes.push_back(std::make_unique<ProbeObject>());
            stage.Add(*probes.back(), OV_3DPOINT(i * 2.0 - 12, 0, i * 5.0), OV_SIZE3D(2, 2));
        }
    }
    ~Row() { g_onSelect = nullptr; }
    COvImageObject image;
    std::vector<std::unique_ptr<ProbeObject>> probes;
};

}  // namespace

// As the picture leaves the view (next null, from the camera's update), the callback
// removes or adds other objects: removed ones are skipped, added ones are seen from
// the next update, and the scene's list and its objects' scene pointers agree.
TEST(ImageCallback, LeavingTheViewMayChangeTheScene) {
    struct Case {
        const char* name;
        int victim;  // probe index; -1: none
        bool destroy;
        bool add;
        int seen;  // probes seen after the update, then after the next
        int seenNext;
    };
    const Case cases[] = {
        {"the next removed", 0, false, false, 11, 11},
        {"the tenth removed and destroyed", 8, true, false, 11, 11},
        {"one added", -1, false, true, 12, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage(200, 100);
        Row row(stage, 12, 0);  // the image hidden: nothing to load
        ProbeObject extra;
        extra.Place(stage.log.control, OV_3DPOINT(0, 5, 0), OV_SIZE3D(2, 2), 1, ovtest::kRed);
        stage.scene.Update();
        ASSERT_EQ(stage.camera.GetVirtualObject()->GetCount(), 13);

        int calls = 0;
        g_onSelect = [&](COvImageInfo* next) {
            if (next != nullptr || calls++ > 0)
                return;
            if (c.victim >= 0) {
                stage.scene.RemoveObject(row.probes[c.victim].get());
                if (c.destroy)
                    row.probes[c.victim].reset();
            }
            if (c.add)
                stage.scene.AddObject(&extra);
        };
        row.image.SetPos(OV_3DPOINT(5000, 0, 0));
        stage.scene.Update();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(stage.camera.GetVirtualObject()->GetCount(), c.seen);
        EXPECT_EQ(stage.Displayed().size(), static_cast<std::size_t>(c.seen));
        stage.scene.Update();
        EXPECT_EQ(stage.camera.GetVirtualObject()->GetCount(), c.seenNext);

        const COvObjectList* list = stage.scene.GetObjectList();
        EXPECT_EQ(list->GetCount(), 13 - (c.victim >= 0 ? 1 : 0) + (c.add ? 1 : 0));
        for (void* pos = list->Begin(); pos != list->End();)
            EXPECT_EQ(list->GetNext(pos)->GetScene(), &stage.scene);
    }
}

// Asked from the callback while the screen draws, a whole scene update is refused (the
// camera and the screen each log it) and the draw under way finishes as it began.
TEST(ImageCallback, UpdateFromInsideADrawIsRefused) {
    Stage stage(200, 100);
    PictureFile file(8, 8, CPxRGB{0, 200, 0});
    Row row(stage, 3, 1, file.Path());
    int calls = 0;
    g_onSelect = [&](COvImageInfo* next) {
        if (next != nullptr && calls++ == 0)
            stage.scene.Update();
    };
    stage.scene.Update();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(stage.log.Count("COvCamera", "UpdateObject", OV_CAMERA_BUSY), 1);
    for (const auto& probe : row.probes) {
        EXPECT_EQ(probe->log.prepared, 1);
        EXPECT_EQ(probe->log.drawn, 1);
        EXPECT_EQ(probe->log.unprepared, 1);
    }
    // The next update is an ordinary one.
    stage.scene.Update();
    EXPECT_EQ(stage.Displayed().size(), 4u);
    EXPECT_EQ(row.probes[0]->log.drawn, 2);
    EXPECT_EQ(stage.log.Count("COvCamera", "UpdateObject", OV_CAMERA_BUSY), 1);
}
