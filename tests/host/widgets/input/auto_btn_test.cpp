/*
 * Checks a button that a click switches into repeated pressing and a second click switches off.
 * The fixture gives it a half-second interval and callbacks that write to a journal, whose order
 * of names the tests compare after stepping frames.
 */
#include "host/widgets/input/auto_btn.h"

#include <gtest/gtest.h>

#include "tests/host/widgets/input/gesture_fixture.h"

namespace widgettest {
namespace {

using Corvix::test::ScriptedPointer;

class AutoBtnTest : public GestureTest {
protected:
    void SetUp() override {
        button = stage.Box("btn", {200, 200})->AddComponent<AutoBtn>();
        button->SetAutoPress(0.5f, journal.Recorder("Press"), journal.Recorder("Start"),
                             journal.Recorder("End"));
        Frame();
    }
    // Press and release fall in separate frames.
    void Click() {
        ScriptedPointer::Mouse().Down(stage.At());
        Frame();
        ScriptedPointer::Mouse().Up();
        Frame();
    }

    AutoBtn* button = nullptr;
};

TEST_F(AutoBtnTest, ClicksToggleTheRepeater) {
    Click();
    // The click's own frame already ran the first repeat.
    EXPECT_EQ(journal.Names(), "Start,Press");
    EXPECT_TRUE(button->autoPressing);
    // Repeats fall due at 0.5 and 1.0 seconds, so 1.25 adds two presses.
    Run(1.25);
    EXPECT_EQ(journal.Names(), "Start,Press,Press,Press");
    journal.Clear();
    Click();
    Run(2);
    EXPECT_EQ(journal.Names(), "End");
    EXPECT_FALSE(button->autoPressing);
}

TEST_F(AutoBtnTest, StartAutoFromAScriptCallsAtTheNextFrame) {
    button->StartAuto();
    EXPECT_EQ(journal.Names(), "Start");
    Frame();
    EXPECT_EQ(journal.Names(), "Start,Press");
    button->StopAuto();
    // A second stop must not record another End.
    button->StopAuto();  // already off
    Run(1);
    EXPECT_EQ(journal.Names(), "Start,Press,End");
}

}  // namespace
}  // namespace widgettest
