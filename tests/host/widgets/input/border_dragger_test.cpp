#include "host/widgets/input/border_dragger.h"

#include <gtest/gtest.h>

#include "host/widgets/input/zoomer.h"
#include "platform/core/scene_object.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"
#include "tests/host/widgets/input/gesture_fixture.h"

namespace widgettest {
namespace {

using Corvix::test::ScriptedPointer;
using platform::SceneObject;
using platform::Vector2;
using platform::ui::UiElement;

class BorderDraggerTest : public GestureTest {
protected:
    // A viewport centred on the screen holding a content anchored, with its pivot, at the viewport's
    // lower-left corner.
    BorderDragger* Build(Vector2 content, Vector2 view, bool exceedable = false, Vector2 startPos = {}) {
        viewport = stage.Box("viewport", view);
        SceneObject* c = stage.Box("content", content, {}, viewport);
        UiElement* e = c->GetComponent<UiElement>();
        e->SetAnchorMin({0, 0});
        e->SetAnchorMax({0, 0});
        e->SetPivot({0, 0});
        auto* dragger = c->AddComponent<BorderDragger>();
        dragger->Viewport = viewport->GetComponent<UiElement>();
        dragger->Exceedable = exceedable;
        dragger->StartPos = startPos;
        Frame();
        return dragger;
    }
    static Vector2 At(const BorderDragger* d) { return d->rtSelf->AnchoredPosition(); }
    // The content point (local to the content) under a screen point.
    static Vector2 ContentPointUnder(const BorderDragger* d, Vector2 screen) {
        Vector2 local;
        EXPECT_TRUE(
            platform::ui::ScreenPointToLocalPointInRectangle(d->rtSelf.Get(), screen, nullptr, local));
        return local;
    }
    // Two fingers go down `startGap` apart about `centre`, then spread to `endGap`.
    void Pinch(Vector2 centre, float startGap, float endGap) {
        a.Down(centre - Vector2(startGap / 2, 0));
        b.Down(centre + Vector2(startGap / 2, 0));
        Frame();
        a.Move(centre - Vector2(endGap / 2, 0));
        b.Move(centre + Vector2(endGap / 2, 0));
        Frame();
    }
    // Both fingers move to `gap` apart about the screen centre.
    void Spread(float gap) {
        a.Move(stage.At({-gap / 2, 0}));
        b.Move(stage.At({gap / 2, 0}));
        Frame();
    }
    void Lift() {
        a.Up();
        b.Up();
    }

    SceneObject* viewport = nullptr;
    ScriptedPointer a = ScriptedPointer::Finger(0), b = ScriptedPointer::Finger(1);
};

TEST_F(BorderDraggerTest, StartMeasuresTheMinimumScaleAndTheBorders) {
    const struct {
        Vector2 content, view;
        float minScale;
        Vector2 borderMax;
        bool draggable;
    } cases[] = {
        {.content = {2000, 1000},
         .view = {800, 600},
         .minScale = 0.6f,
         .borderMax = {-1200, -400},
         .draggable = true},
        {.content = {1000, 2000},
         .view = {800, 600},
         .minScale = 0.8f,
         .borderMax = {-200, -1400},
         .draggable = true},
        // Smaller than its window: nothing to pan at scale 1.
        {.content = {600, 400},
         .view = {800, 600},
         .minScale = 1.5f,
         .borderMax = {0, 0},
         .draggable = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.content.x) + "x" + std::to_string(c.content.y));
        BorderDragger* d = Build(c.content, c.view);
        EXPECT_FLOAT_EQ(d->minScale, c.minScale);
        EXPECT_EQ(d->borderMax, c.borderMax);
        EXPECT_EQ(d->borderMin, Vector2(0, 0));
        EXPECT_EQ(d->draggable, c.draggable);
        EXPECT_EQ(At(d), Vector2(0, 0));  // StartPos applied
        platform::Destroy(viewport);
    }
}

TEST_F(BorderDraggerTest, OneFingerPansByTheScaledDeltaWithinTheBorders) {
    BorderDragger* d = Build({2000, 1000}, {800, 600});
    d->SetContentScale(1.2f);
    EXPECT_FLOAT_EQ(d->rtSelf->LocalScale().y, 1.2f);
    const ScriptedPointer finger = ScriptedPointer::Finger();
    finger.Down(stage.At());
    Frame();
    for (int i = 1; i <= 5; ++i) {
        finger.Move(stage.At(Vector2(-20, -10) * float(i)));
        Frame();
    }
    EXPECT_EQ(At(d), Vector2(-120, -60));
    // At 1.2 the borders are 1.2 x 2000 - 800 and 1.2 x 1000 - 600 away.
    finger.Move(stage.At({-3000, -3000}));
    Frame();
    EXPECT_EQ(At(d), Vector2(-1600, -600));
    finger.Move(stage.At({3000, 3000}));
    Frame();
    EXPECT_EQ(At(d), Vector2(0, 0));
    finger.Up();
    Frame();
}

TEST_F(BorderDraggerTest, PinchZoomsAboutItsCentreWithinTheLimits) {
    BorderDragger* d = Build({2000, 1000}, {800, 600});
    const Vector2 centre = stage.At({100, 50});
    const Vector2 under = ContentPointUnder(d, centre);
    Pinch(centre, 200, 250);
    EXPECT_FLOAT_EQ(d->ContentScale(), 1.25f);
    EXPECT_FLOAT_EQ(d->rtSelf->LocalScale().x, 1.25f);
    EXPECT_EQ(ContentPointUnder(d, centre), under);
    EXPECT_EQ(At(d), Vector2(-125, -87.5f));  // the fingers' own drag did not pan it
    EXPECT_TRUE(d->manualScaling);
    // Further out, 300 apart asks for 1.5 and gets the default maximum.
    a.Move(centre - Vector2(150, 0));
    b.Move(centre + Vector2(150, 0));
    Frame();
    EXPECT_FLOAT_EQ(d->ContentScale(), 1.3f);
    // Closing to 50 asks for 0.25 and stops at the minimum, where the content just covers the view.
    a.Move(centre - Vector2(25, 0));
    b.Move(centre + Vector2(25, 0));
    Frame();
    EXPECT_FLOAT_EQ(d->ContentScale(), 0.6f);
    EXPECT_EQ(At(d).y, 0);
    EXPECT_GE(At(d).x, -400);
    Lift();
    Run(0.5);
    EXPECT_FALSE(d->manualScaling);
    EXPECT_FLOAT_EQ(d->ContentScale(), 0.6f);  // nothing to spring back from
}

TEST_F(BorderDraggerTest, FingersStartingOnOnePointStartThePinchOverOnceApart) {
    BorderDragger* d = Build({2000, 1000}, {800, 600});
    a.Down(stage.At());
    b.Down(stage.At());
    Frame();
    Frame();  // still together: no distance to divide by
    EXPECT_FLOAT_EQ(d->ContentScale(), 1);
    EXPECT_EQ(At(d), Vector2(0, 0));
    Spread(100);  // the pinch starts here
    EXPECT_FLOAT_EQ(d->zoomStartDist, 100);
    EXPECT_FLOAT_EQ(d->ContentScale(), 1);
    Spread(120);
    EXPECT_FLOAT_EQ(d->ContentScale(), 1.2f);
    Lift();
    Frame();
}

TEST_F(BorderDraggerTest, BelowTheMinimumItSpringsBackOnTheTenthFrameAfterTheLift) {
    // Panned so that the spring back about the centre stays inside the borders horizontally.
    BorderDragger* d = Build({2000, 1000}, {800, 600}, true, {-600, -200});
    Pinch(stage.At(), 200, 100);
    EXPECT_FLOAT_EQ(d->ContentScale(), 0.5f);
    EXPECT_EQ(At(d), Vector2(-100, 50));  // outside the borders, as Exceedable allows
    const Vector2 centreBefore = ContentPointUnder(d, stage.At());
    Lift();
    Frame();  // the lifted fingers are still listed, as ended, this frame
    Frame();  // the first frame without them
    ASSERT_EQ(platform::Input::TouchCount(), 0);
    for (int i = 1; i <= 9; ++i) {
        Frame();
        EXPECT_FLOAT_EQ(d->ContentScale(), 0.5f) << "frame " << i;
    }
    Frame();
    EXPECT_FLOAT_EQ(d->ContentScale(), 0.6f);
    // About the viewport's centre, as far as the borders at the new scale allow (none vertically).
    EXPECT_FLOAT_EQ(ContentPointUnder(d, stage.At()).x, centreBefore.x);
    EXPECT_EQ(At(d), Vector2(-200, 0));
}

TEST_F(GestureTest, MultiTouchStaysOnWhileAnyBorderDraggerExists) {
    SceneObject::Create("UICamera")->AddComponent<platform::ui::Camera>();
    platform::Input::SetMultiTouchEnabled(false);
    auto* first = stage.Box("one", {100, 100})->AddComponent<BorderDragger>();
    auto* second = stage.Box("two", {100, 100})->AddComponent<BorderDragger>();
    EXPECT_TRUE(platform::Input::MultiTouchEnabled());
    EXPECT_EQ(first->uicam.Get(), SceneObject::Find("UICamera")->GetComponent<platform::ui::Camera>());
    platform::Destroy(first->Owner());
    EXPECT_TRUE(platform::Input::MultiTouchEnabled());
    platform::Destroy(second->Owner());
    EXPECT_FALSE(platform::Input::MultiTouchEnabled());
    // Any Zoomer's end switches it off, whoever else still needs it.
    stage.Box("three", {100, 100})->AddComponent<BorderDragger>();
    auto* zoomer = stage.Box("zoom", {100, 100})->AddComponent<Zoomer>();
    EXPECT_TRUE(platform::Input::MultiTouchEnabled());
    platform::Destroy(zoomer->Owner());
    EXPECT_FALSE(platform::Input::MultiTouchEnabled());
}

}  // namespace
}  // namespace widgettest
