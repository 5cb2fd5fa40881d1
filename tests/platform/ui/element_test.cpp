/*
 * Checks the geometry of UI elements: how anchors, pivot, size delta and anchored position combine
 * into a rectangle, and how that rectangle maps to world and screen space. Many cases use a 200 x
 * 100 parent centred on the origin, so expected numbers follow from simple arithmetic. Getters
 * reflect changes to the parent immediately, without a frame being run. The later tests cover what
 * builds on this geometry: cameras, change listeners, canvases that cover the screen, and canvas
 * groups whose settings combine down the hierarchy.
 */
#include <gtest/gtest.h>

#include "platform/core/application.h"
#include "platform/core/scene_object.h"
#include "platform/ui/ui.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::Quaternion;
using platform::Rect;
using platform::SceneObject;
using platform::Vector2;
using platform::Vector3;
using namespace platform::ui;

class ElementTest : public Corvix::test::EngineTest {
protected:
    // A 200 x 100 parent centred on its pivot, so its rectangle is (-100, -50) to (100, 50).
    UiElement* MakeParent() {
        SceneObject* o = SceneObject::Create("parent");
        UiElement* e = o->AddComponent<UiElement>();
        e->SetSizeDelta({200, 100});
        return e;
    }
    // The child is placed under the parent's scene object, so its anchors are fractions of the
    // parent's rectangle.
    UiElement* MakeChild(UiElement* parent, const char* name = "child") {
        return SceneObject::Create(name, parent->Owner())->AddComponent<UiElement>();
    }
};

TEST_F(ElementTest, RectangleFollowsAnchorsAndPivot) {
    // Size is the anchor span times the parent's size plus the size delta: stretched with margins
    // gives 200 - 20 = 180. The position is the anchor point plus the anchored position: the
    // bottom-left corner gives -100 + 5 = -95. Between separated anchors the pivot picks the
    // point, so a pivot of 0.25 along the 200 wide parent gives -100 + 50 = -50.
    const struct {
        const char* name;
        Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchored;
        Vector2 size, localPosition;
    } cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {40, 20}, {10, 5}, {40, 20}, {10, 5}},
        {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-20, -10}, {0, 0}, {180, 90}, {0, 0}},
        {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {30, 30}, {5, 5}, {30, 30}, {-95, -45}},
        {"top-right corner", {1, 1}, {1, 1}, {1, 1}, {50, 50}, {-10, -10}, {50, 50}, {90, 40}},
        {"stretched along x", {0, 0.5f}, {1, 0.5f}, {0, 1}, {0, 20}, {0, 0}, {200, 20}, {-100, 0}},
        {"stretched, off-centre pivot",
         {0, 0},
         {1, 1},
         {0.25f, 0.75f},
         {0, 0},
         {0, 0},
         {200, 100},
         {-50, 25}},
    };
    UiElement* parent = MakeParent();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UiElement* e = MakeChild(parent);
        e->SetAnchorMin(c.anchorMin);
        e->SetAnchorMax(c.anchorMax);
        e->SetPivot(c.pivot);
        e->SetSizeDelta(c.sizeDelta);
        e->SetAnchoredPosition(c.anchored);
        EXPECT_EQ(e->Size(), c.size);
        EXPECT_EQ(Vector2(e->LocalPosition()), c.localPosition);
        // The rectangle is relative to the pivot, so its lower corner is minus the pivot times the
        // size.
        EXPECT_EQ(e->GetRect().Position(), -Vector2::Scale(c.pivot, c.size));
    }
}

TEST_F(ElementTest, ReadsFollowTheParentAtOnce) {
    UiElement* parent = MakeParent();
    UiElement* child = MakeChild(parent);
    child->SetAnchorMin({0, 0});
    child->SetAnchorMax({1, 1});
    child->SetSizeDelta({0, 0});
    // The child spans the whole parent with no margin, so it has to report exactly this size.
    parent->SetSizeDelta({300, 40});
    EXPECT_EQ(child->Size(), Vector2(300, 40));
    // Local position writes go back through the anchored position.
    child->SetLocalPosition({7, 8, 3});
    EXPECT_EQ(child->AnchoredPosition(), Vector2(7, 8));
    EXPECT_EQ(child->LocalPosition(), Vector3(7, 8, 3));
}

TEST_F(ElementTest, SetSizeKeepsAnchorsAndChangesOneAxis) {
    UiElement* parent = MakeParent();
    UiElement* e = MakeChild(parent);
    e->SetAnchorMin({0, 0.2f});
    e->SetAnchorMax({1, 0.8f});
    e->SetSizeDelta({0, 10});
    // The anchors already span the full width of 200, so a width of 150 needs a size delta of 150
    // - 200 = -50. The height delta is left alone: 0.6 * 100 + 10 = 70.
    e->SetSizeWithCurrentAnchors(Axis::Horizontal, 150);
    EXPECT_EQ(e->SizeDelta(), Vector2(-50, 10));
    EXPECT_EQ(e->Size(), Vector2(150, 70));
    // The vertical span is 60, so a height of 30 needs 30 - 60 = -30.
    e->SetSizeWithCurrentAnchors(Axis::Vertical, 30);
    EXPECT_EQ(e->SizeDelta(), Vector2(-50, -30));
    EXPECT_EQ(e->AnchorMin(), Vector2(0, 0.2f));
    EXPECT_EQ(e->AnchorMax(), Vector2(1, 0.8f));
}

TEST_F(ElementTest, SettingThePivotChangesNothingElse) {
    UiElement* parent = MakeParent();
    UiElement* e = MakeChild(parent);
    e->SetSizeDelta({40, 20});
    e->SetAnchoredPosition({10, 5});
    // What moves is the rectangle around the pivot: its lower corner goes from (-20, -10) to (0,
    // -20). The local position stays because both anchors are at the same point; with separated
    // anchors it would depend on the pivot.
    e->SetPivot({0, 1});
    EXPECT_EQ(e->AnchoredPosition(), Vector2(10, 5));
    EXPECT_EQ(e->SizeDelta(), Vector2(40, 20));
    EXPECT_EQ(e->AnchorMin(), Vector2(0.5f, 0.5f));
    EXPECT_EQ(Vector2(e->LocalPosition()), Vector2(10, 5));
    EXPECT_EQ(e->GetRect(), Rect(0, -20, 40, 20));
}

TEST_F(ElementTest, WorldCornersComposeParentTransforms) {
    UiElement* parent = MakeParent();
    parent->SetAnchoredPosition({100, 50});
    parent->SetLocalScale({2, 2, 1});
    UiElement* e = MakeChild(parent);
    e->SetSizeDelta({10, 10});
    e->SetAnchoredPosition({5, 0});
    // The child's pivot ends up at 100 + 2 * 5 = 110 along x and 50 along y. Its half size of 5 is
    // doubled by the parent's scale, giving corners 10 away from there.
    const auto corners = e->WorldCorners();
    EXPECT_EQ(corners[0], Vector3(100, 40, 0));  // bottom-left
    EXPECT_EQ(corners[2], Vector3(120, 60, 0));  // top-right
    EXPECT_EQ(e->WorldPosition(), Vector3(110, 50, 0));
    // The setter has to undo the parent's offset and scale: the local position that lands on the
    // origin is (-50, -25).
    e->SetWorldPosition({0, 0, 0});
    EXPECT_EQ(e->WorldPosition(), Vector3(0, 0, 0));
}

TEST_F(ElementTest, ScreenPointToLocalPoint) {
    SceneObject* camObject = SceneObject::Create("camera");
    Camera* camera = camObject->AddComponent<Camera>();
    camera->pixelWidthOverride = 1000;
    camera->pixelHeightOverride = 500;  // 10 world units high: 0.02 units a pixel
    // The element is 60 x 60 with a centred pivot, so inside means within 30 of it on both axes.
    // In the scaled overlay, (170 - 100) / 2 = 35 is outside. With the camera, pixel (575, 275) is
    // 75 and 25 from the middle, so world (1.5, 0.5); less the position (1, 1) and divided by the
    // scale 0.02, that gives (25, -25).
    const struct {
        const char* name;
        bool useCamera;
        Vector2 position;
        Vector3 scale;
        Quaternion rotation;
        Vector2 screen;
        bool ok;
        Vector2 local;
        bool inside;
    } cases[] = {
        {"overlay", false, {100, 50}, {1, 1, 1}, {}, {110, 45}, true, {10, -5}, true},
        {"overlay, scaled", false, {100, 50}, {2, 2, 1}, {}, {170, 50}, true, {35, 0}, false},
        {"overlay, rotated in plane",
         false,
         {0, 0},
         {1, 1, 1},
         Quaternion::Euler(0, 0, 90),
         {0, 10},
         true,
         {10, 0},
         true},
        {"camera", true, {1, 1}, {0.02f, 0.02f, 1}, {}, {575, 275}, true, {25, -25}, true},
        {"camera, outside", true, {1, 1}, {0.02f, 0.02f, 1}, {}, {500, 250}, true, {-50, -50}, false},
        {"edge-on plane", false, {0, 0}, {1, 1, 1}, Quaternion::Euler(0, 90, 0), {0, 0}, false, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UiElement* e = SceneObject::Create(c.name)->AddComponent<UiElement>();
        e->SetSizeDelta({60, 60});
        e->SetAnchoredPosition(c.position);
        e->SetLocalScale(c.scale);
        e->SetLocalRotation(c.rotation);
        // A null camera selects overlay mode, where screen pixels and world units are the same.
        const Camera* cam = c.useCamera ? camera : nullptr;
        Vector2 local{-1, -1};
        EXPECT_EQ(ScreenPointToLocalPointInRectangle(e, c.screen, cam, local), c.ok);
        // Edge-on, the plane gives no usable intersection, so the call returns false and the
        // output point is not checked.
        if (c.ok) {
            EXPECT_EQ(local, c.local);
        }
        EXPECT_EQ(RectangleContainsScreenPoint(e, c.screen, cam), c.inside);
    }
}

TEST_F(ElementTest, CameraConvertsBothWays) {
    Camera* camera = SceneObject::Create("camera")->AddComponent<Camera>();
    camera->position = {3, -2, -10};
    camera->pixelWidthOverride = 800;
    camera->pixelHeightOverride = 400;
    EXPECT_EQ(camera->PixelWidth(), 800);
    // A point straight ahead lands in the middle of the 800 x 400 view, and the third component is
    // its distance from the camera, 0 - (-10) = 10.
    EXPECT_EQ(camera->WorldToScreenPoint({3, -2, 0}), Vector3(400, 200, 10));
    // The view is 10 units high and, at 800 x 400, 20 wide, so its top-right corner is 10 and 5
    // units from the camera's axis.
    EXPECT_EQ(camera->ScreenToWorldPoint({800, 400}), Vector3(3 + 10, -2 + 5, 0));
}

TEST_F(ElementTest, RectChangeReachesListenersBelow) {
    UiElement* parent = MakeParent();
    // This object has no element of its own; the notification has to pass through it to reach the
    // grandchild.
    SceneObject* plain = SceneObject::Create("no element", parent->Owner());
    UiElement* grandchild = SceneObject::Create("grandchild", plain)->AddComponent<UiElement>();
    int parentCalls = 0, childCalls = 0;
    parent->AddRectChangedListener([&] { ++parentCalls; });
    const auto id = grandchild->AddRectChangedListener([&] { ++childCalls; });
    // The grandchild is told although its own size stays the same, since its anchors are not
    // stretched.
    parent->SetSizeDelta({10, 10});
    EXPECT_EQ(parentCalls, 1);
    EXPECT_EQ(childCalls, 1);
    grandchild->RemoveRectChangedListener(id);
    // A pivot change counts as a rectangle change too, even with the size unchanged.
    parent->SetPivot({0, 0});
    EXPECT_EQ(parentCalls, 2);
    EXPECT_EQ(childCalls, 1);
    // The element's parent skips the object without one.
    EXPECT_EQ(grandchild->ParentElement(), parent);
}

TEST_F(ElementTest, RootOverlayCanvasCoversTheScreen) {
    // Puts the screen size back to its default, so a size left by another test does not matter.
    platform::Application::Reset();
    const float w = float(platform::Application::ScreenWidth()),
                h = float(platform::Application::ScreenHeight());
    SceneObject* root = SceneObject::Create("canvas");
    UiElement* e = root->AddComponent<UiElement>();
    Canvas* canvas = root->AddComponent<Canvas>();
    canvas->scaleFactor = 2;
    // Makes the canvas fit its element to the screen again with the new scale factor. At a factor
    // of 2 the element measures half the screen in its own units, while its world corner still
    // reaches the full width and height.
    e->NotifyRectChanged();
    EXPECT_EQ(e->Size(), Vector2(w / 2, h / 2));
    EXPECT_EQ(e->WorldCorners()[2], Vector3(w, h, 0));
    // A nested canvas is laid out like any element and takes its parent's sorting unless it overrides.
    SceneObject* nestedObject = SceneObject::Create("nested", root);
    nestedObject->AddComponent<UiElement>()->SetSizeDelta({10, 10});
    Canvas* nested = nestedObject->AddComponent<Canvas>();
    canvas->sortingOrder = 3;
    nested->sortingOrder = 9;
    EXPECT_FALSE(nested->IsRootCanvas());
    EXPECT_EQ(nested->RootCanvas(), canvas);
    EXPECT_EQ(nested->EffectiveSortingOrder(), 3);
    nested->overrideSorting = true;
    EXPECT_EQ(nested->EffectiveSortingOrder(), 9);
    EXPECT_EQ(nestedObject->GetComponent<UiElement>()->Size(), Vector2(10, 10));
}

TEST_F(ElementTest, CanvasGroupsMultiplyAndBlock) {
    SceneObject* outer = SceneObject::Create("outer");
    SceneObject* inner = SceneObject::Create("inner", outer);
    CanvasGroup* a = outer->AddComponent<CanvasGroup>();
    CanvasGroup* b = inner->AddComponent<CanvasGroup>();
    a->alpha = 0.5f;
    b->alpha = 0.5f;
    // Alphas multiply up the hierarchy: 0.5 * 0.5 = 0.25. Once the inner group ignores its
    // parents, only its own 0.5 counts.
    EXPECT_FLOAT_EQ(GroupAlpha(inner), 0.25f);
    b->ignoreParentGroups = true;
    EXPECT_FLOAT_EQ(GroupAlpha(inner), 0.5f);
    a->blocksRaycasts = false;
    EXPECT_TRUE(GroupsAllowRaycast(inner));  // the inner group ignores its parents
    b->ignoreParentGroups = false;
    EXPECT_FALSE(GroupsAllowRaycast(inner));
}

}  // namespace
