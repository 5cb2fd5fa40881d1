/*
 * Holds a finger on a box for different lengths of time and counts the long-press callbacks, which
 * should number one per press held long enough, even if the finger has left the box.
 */
#include "host/widgets/input/long_press.h"

#include <gtest/gtest.h>

#include "platform/core/scene_object.h"
#include "tests/host/widgets/input/gesture_fixture.h"

namespace widgettest {
namespace {

using Corvix::test::ScriptedPointer;

TEST_F(GestureTest, LongPressFiresOncePerPressHeldPastItsThreshold) {
    const struct {
        const char* name;
        double hold;
        bool slideOff;  // the finger leaves the element right after the press
        int expected;
    } cases[] = {
        {"released in time", 0.45, false, 0},
        {"held past the threshold", 1.5, false, 1},
        {"leaving does not cancel", 1.5, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        journal.Clear();
        platform::SceneObject* box = stage.Box("btn", {200, 200});
        LongPress* press = LongPress::Get(box);
        EXPECT_EQ(LongPress::Get(box), press);  // found, not added twice
        press->onLongPress = journal.Recorder("LongPress");
        Frame();
        ScriptedPointer::Finger().Down(stage.At());
        Frame();
        // The finger is outside one frame after the press, so the threshold passes while it is
        // away.
        if (c.slideOff) ScriptedPointer::Finger().Move(stage.At({500, 0}));
        // 0.45 s rounds to 29 frames and ends under the default threshold; 1.5 s is 96 frames and
        // ends past it.
        Run(c.hold);
        ScriptedPointer::Finger().Up();
        Run(0.1);
        EXPECT_EQ(int(journal.TimesOf("LongPress(btn)").size()), c.expected);
        EXPECT_FALSE(press->isPointerDown);
        // The next case puts a new box at the same spot, so this one must not stay to take its
        // press.
        platform::Destroy(box);
    }
    EXPECT_EQ(LongPress::Get(nullptr), nullptr);
}

}  // namespace
}  // namespace widgettest
