/*
 * Pinches a content element inside a larger area and follows its scale, pivot, screen position and
 * sync callback. The first frame with both fingers down stores their distance, and later frames
 * scale the content by how that distance changes. A startDist of -1 means that no pinch is under
 * way.
 */
#include "host/widgets/input/zoomer.h"

#include <gtest/gtest.h>

#include "platform/core/scene_object.h"
#include "platform/ui/ui.h"
#include "tests/host/widgets/input/gesture_fixture.h"

namespace widgettest {
namespace {

using Corvix::test::ScriptedPointer;
using platform::Vector2;
using platform::ui::UiElement;

class ZoomerTest : public GestureTest {
protected:
    void SetUp() override {
        platform::SceneObject* area = stage.Box("area", {1000, 1000});
        content = stage.Box("content", {400, 400}, {}, area)->GetComponent<UiElement>();
        zoomer = area->AddComponent<Zoomer>();
        zoomer->contentRect = content;
        zoomer->SetSyncFunc(journal.Recorder("Sync"));
        Frame();
    }
    // Puts the fingers level with each other, gap apart around centre, and runs one frame, so each
    // call is one pinch step.
    void Spread(Vector2 centre, float gap) {
        a.Move(centre - Vector2(gap / 2, 0));
        b.Move(centre + Vector2(gap / 2, 0));
        Frame();
    }
    // Where the content's lower-left corner is on screen.
    Vector2 Corner() const { return Vector2(content->WorldCorners()[0]); }

    UiElement* content = nullptr;
    Zoomer* zoomer = nullptr;
    ScriptedPointer a = ScriptedPointer::Finger(0), b = ScriptedPointer::Finger(1);
};

TEST_F(ZoomerTest, PinchScalesAboutItsCentreFromTheSecondFrame) {
    // Off the content's middle, so that the pivot has to move: 0.5 + 100/400 = 0.75 across and 0.5
    // - 40/400 = 0.4 up.
    const Vector2 centre = stage.At({100, -40});
    a.Down(centre - Vector2(50, 0));
    b.Down(centre + Vector2(50, 0));
    Frame();
    // The first frame only records the start.
    EXPECT_FLOAT_EQ(zoomer->startDist, 100);
    EXPECT_FLOAT_EQ(content->LocalScale().x, 1);
    EXPECT_EQ(journal.Names(), "");
    // Taken before the scale changes, as the reference for the corner check below.
    const Vector2 corner = Corner();
    Spread(centre, 200);
    EXPECT_FLOAT_EQ(content->LocalScale().x, 2);
    EXPECT_EQ(journal.Names(), "Sync");
    // The pivot moved under the pinch centre without moving the content; the scale then grew about it.
    EXPECT_EQ(content->Pivot(), Vector2(0.75f, 0.4f));
    EXPECT_EQ(Vector2(content->WorldPosition()), centre);
    // Growing about the pinch centre doubles the corner's offset from it: (-300, -160) becomes
    // (-600, -320).
    EXPECT_EQ(Corner(), centre + (corner - centre) * 2);
    // Seven times the starting gap would go past the limit, so the scale stops at 4. The callback
    // still runs on a step that is cut off at a limit.
    Spread(centre, 700);
    EXPECT_FLOAT_EQ(content->LocalScale().x, 4);  // MAX_SCALE
    Spread(centre, 20);
    EXPECT_FLOAT_EQ(content->LocalScale().x, 1);  // MIN_SCALE
    EXPECT_EQ(journal.Names(), "Sync,Sync,Sync");
    a.Up();
    b.Up();
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(zoomer->startDist, -1);
}

TEST_F(ZoomerTest, FingersOutsideItsAreaDoNotZoom) {
    // One finger inside the area is not enough: no start distance is recorded, so the later move
    // has nothing to scale by.
    a.Down(stage.At({-50, 0}));
    b.Down(stage.At({520, 0}));  // outside the 1000 x 1000 area
    Frame();
    b.Move(stage.At({530, 0}));
    Frame();
    EXPECT_FLOAT_EQ(zoomer->startDist, -1);
    EXPECT_FLOAT_EQ(content->LocalScale().x, 1);
    EXPECT_EQ(journal.Names(), "");
}

TEST_F(ZoomerTest, AContentWithoutSizeKeepsItsPivotButStillScales) {
    // A pivot is a fraction of the size, so with a size of zero none can be worked out from the
    // pinch centre.
    content->SetSizeDelta({0, 0});
    a.Down(stage.At({-50, 0}));
    b.Down(stage.At({50, 0}));
    Frame();
    Spread(stage.At(), 200);
    EXPECT_EQ(content->Pivot(), Vector2(0.5f, 0.5f));
    EXPECT_FLOAT_EQ(content->LocalScale().x, 2);
}

}  // namespace
}  // namespace widgettest
