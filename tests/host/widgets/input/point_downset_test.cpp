/*
 * Checks how a widget shifts its children while a pointer presses or hovers over it, and how a
 * forced offset overrides that. SetUp builds a box with two children at different rest positions,
 * and Offset reduces both to one shared shift that the tests compare after each pointer step. A
 * zero shift means the children are at rest.
 */
#include "host/widgets/input/point_downset.h"

#include <gtest/gtest.h>

#include "platform/core/scene_object.h"
#include "platform/ui/ui.h"
#include "tests/host/widgets/input/gesture_fixture.h"

namespace widgettest {
namespace {

using Corvix::test::ScriptedPointer;
using platform::Vector3;

class PointDownsetTest : public GestureTest {
protected:
    void SetUp() override {
        platform::SceneObject* box = stage.Box("btn", {200, 200});
        // Children that take no raycasts, so the box stays the target.
        for (Vector3 at : {Vector3(10, 20, 0), Vector3(-30, 0, 0)}) {
            auto* e = platform::ui::EnsureElement(platform::SceneObject::Create("child", box));
            e->SetLocalPosition(at);
            children.push_back(e);
        }
        // The children exist before the component is added, and the frame below runs before the
        // tests look at list_pos, which by then holds one entry for each child.
        downset = box->AddComponent<PointDownset>();
        downset->Downset = {0, -5, 0};
        Frame();
    }
    // The children's offsets from their rest positions, both the same or a sentinel.
    Vector3 Offset() const {
        const Vector3 a = children[0]->LocalPosition() - Vector3(10, 20, 0);
        const Vector3 b = children[1]->LocalPosition() - Vector3(-30, 0, 0);
        return a == b ? a : Vector3(999, 999, 999);
    }

    std::vector<platform::ui::UiElement*> children;
    PointDownset* downset = nullptr;
};

TEST_F(PointDownsetTest, ChildrenSinkWhilePressedOrHovered) {
    ASSERT_EQ(downset->list_pos.size(), 2u);
    const Vector3 sunk(0, -5, 0), rest;
    const auto mouse = ScriptedPointer::Mouse(), finger = ScriptedPointer::Finger();
    mouse.Move(stage.At());
    Frame();
    EXPECT_EQ(Offset(), sunk);
    mouse.Down(stage.At());
    Frame();
    EXPECT_EQ(Offset(), sunk);
    mouse.Up();  // up comes back even while still hovered
    Frame();
    EXPECT_EQ(Offset(), rest);
    // Leaving after the release must not move the children a second time, neither down nor above
    // their rest positions.
    mouse.Move(stage.At({500, 0}));
    Frame();
    EXPECT_EQ(Offset(), rest);
    finger.Down(stage.At());
    Frame();
    EXPECT_EQ(Offset(), sunk);
    finger.Up();
    Frame();
    EXPECT_EQ(Offset(), rest);
}

TEST_F(PointDownsetTest, AForcedSetPinsTheChildren) {
    downset->SetForcedSet({3, 3, 0}, false);
    // The offset applies within the call, without a frame. It replaces Downset rather than adding
    // to it, which would give (3, -2, 0).
    EXPECT_EQ(Offset(), Vector3(3, 3, 0));
    ScriptedPointer::Finger().Down(stage.At());
    Frame();
    EXPECT_EQ(Offset(), Vector3(3, 3, 0));
    ScriptedPointer::Finger().Up();
    Frame();
    EXPECT_EQ(Offset(), Vector3(3, 3, 0));
    downset->SetForcedSet({}, true);  // zero: back to following the pointer
    // The finger is already up here, so it is the true argument that puts the children at the
    // Downset offset.
    EXPECT_EQ(Offset(), Vector3(0, -5, 0));
}

}  // namespace
}  // namespace widgettest
