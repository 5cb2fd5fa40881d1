/*
 * Checks which callbacks a click widget makes, and in what order, when a scripted mouse or finger
 * presses it. Button builds a fresh widget whose four callbacks write to the shared journal; the
 * tests then play press, hold and release in whole frames and read the journal back. The first
 * test keeps the default threshold, which lies between its 1.9 s and 2.1 s holds, and the second
 * sets its own.
 */
#include "host/widgets/input/gesture_click.h"

#include <gtest/gtest.h>

#include "platform/core/scene_object.h"
#include "tests/host/widgets/input/gesture_fixture.h"

namespace widgettest {
namespace {

using Corvix::test::ScriptedPointer;

class GestureClickTest : public GestureTest {
protected:
    GestureClick* Button() {
        auto* click = stage.Box("btn", {200, 200})->AddComponent<GestureClick>();
        click->AddClick(journal.Recorder("Click"), journal.Recorder("LongPress"), journal.Recorder("Hold"),
                        journal.Recorder("ClickExit"));
        Frame();
        return click;
    }
};

TEST_F(GestureClickTest, LongPressSuppressesTheClick) {
    const struct {
        const char* name;
        ScriptedPointer pointer;
        double hold;    // seconds between the press and the release
        bool slideOff;  // the pointer leaves the element half-way
        const char* expected;
    } cases[] = {
        {"short mouse press", ScriptedPointer::Mouse(), 1.9, false, "Hold(btn),ClickExit(btn),Click(btn)"},
        {"long mouse press", ScriptedPointer::Mouse(), 2.1, false, "Hold(btn),LongPress(btn),ClickExit(btn)"},
        // A finger also leaves the element when it lifts: exit follows the click.
        {"short touch", ScriptedPointer::Finger(), 1.9, false,
         "Hold(btn),ClickExit(btn),Click(btn),ClickExit(btn)"},
        {"long touch", ScriptedPointer::Finger(), 2.1, false,
         "Hold(btn),LongPress(btn),ClickExit(btn),ClickExit(btn)"},
        // Leaving ends the press: no long press however long it lasts, and no click.
        {"touch slides off", ScriptedPointer::Finger(), 3, true, "Hold(btn),ClickExit(btn),ClickExit(btn)"},
        {"secondary button", ScriptedPointer::Mouse(1), 1, false, "Hold(btn),ClickExit(btn)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        journal.Clear();
        GestureClick* click = Button();
        c.pointer.Down(stage.At());
        Frame();
        if (c.slideOff) {
            Run(c.hold / 2);
            // The first 1.5 s are still under the threshold, so the pointer is gone before a long
            // press could fire; the second 1.5 s carry the total past it.
            c.pointer.Move(stage.At({500, 0}));
            Run(c.hold / 2);
        } else {
            Run(c.hold);
        }
        c.pointer.Up();
        Run(0.1);
        EXPECT_EQ(journal.Names(), c.expected);
        EXPECT_FALSE(click->isPointerDown);
        // Each case builds its own widget at the same spot, so the old one has to go before the
        // next press.
        platform::Destroy(click->Owner());
    }
}

TEST_F(GestureClickTest, LongPressFiresOnceOnTheFirstFramePastTheThreshold) {
    GestureClick* click = Button();
    click->pressThreshold = 0.5f;
    ScriptedPointer::Finger().Down(stage.At());
    Run(2);
    ASSERT_EQ(journal.TimesOf("LongPress(btn)").size(), 1u);
    // The threshold must be exceeded, not just reached: 0.5 s is 32 frames and the call comes on
    // the 33rd, at 0.515625 s. Frame times are exact in binary, so no wider tolerance is needed.
    EXPECT_DOUBLE_EQ(journal.TimesOf("LongPress(btn)")[0] - journal.TimesOf("Hold(btn)")[0], 0.5 + kFrame);
    EXPECT_TRUE(click->longPressTriggered);
    // The next press starts over.
    ScriptedPointer::Finger().Up();
    Run(0.1);
    journal.Clear();
    ScriptedPointer::Finger().Down(stage.At());
    // 16 frames, half the threshold: the click that follows shows that the flag left by the long
    // press no longer suppresses it.
    Run(0.25);
    ScriptedPointer::Finger().Up();
    Run(0.1);
    EXPECT_EQ(journal.Names(), "Hold(btn),ClickExit(btn),Click(btn),ClickExit(btn)");
}

}  // namespace
}  // namespace widgettest
