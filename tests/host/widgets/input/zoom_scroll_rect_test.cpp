/*
 * Drags over a scroll view with one finger and then with two, and expects the content to follow
 * the single finger but to stay put under the pair. Each round builds its own view and removes it
 * again.
 */
#include "host/widgets/input/zoom_scroll_rect.h"

#include <gtest/gtest.h>

#include "platform/core/scene_object.h"
#include "platform/ui/ui.h"
#include "tests/host/widgets/input/gesture_fixture.h"

namespace widgettest {
namespace {

using Corvix::test::ScriptedPointer;
using platform::Vector2;

TEST_F(GestureTest, ZoomScrollRectScrollsUnderOneFingerOnly) {
    for (int fingers : {1, 2}) {
        SCOPED_TRACE(fingers);
        platform::SceneObject* view = stage.Box("view", {400, 400});
        auto* content = stage.Box("content", {400, 2000}, {}, view)->GetComponent<platform::ui::UiElement>();
        auto* scroll = view->AddComponent<ZoomScrollRect>();
        scroll->content = content;
        scroll->horizontal = false;
        // Without inertia, the movement measured below comes from the drag itself.
        scroll->inertia = false;
        Frame();
        for (int f = 0; f < fingers; ++f) ScriptedPointer::Finger(f).Down(stage.At({float(f) * 100, 0}));
        Frame();
        // The fingers rise 20 units a frame, 100 in total, while keeping their distance of 100
        // from each other, so the two-finger round is a parallel drag and not a pinch.
        for (int step = 1; step <= 5; ++step) {
            for (int f = 0; f < fingers; ++f)
                ScriptedPointer::Finger(f).Move(stage.At({float(f) * 100, 20.0f * float(step)}));
            Frame();
        }
        EXPECT_EQ(scroll->IsDragging(), fingers == 1);
        if (fingers == 1)
            EXPECT_GT(content->AnchoredPosition().y, 0);
        else
            EXPECT_EQ(content->AnchoredPosition().y, 0);
        for (int f = 0; f < fingers; ++f) ScriptedPointer::Finger(f).Up();
        // Gives the released fingers time to be processed before the view goes and the next round
        // presses again.
        Run(0.5);
        platform::Destroy(view);
    }
}

}  // namespace
}  // namespace widgettest
