/*
 * Drives a press-and-repeat widget with a scripted finger on a manual clock and compares the times
 * of its callbacks with expected lists. Each test presses, runs frames and then reads the shared
 * journal, as times measured from the press or as joined names. SetUp wires the trigger to that
 * journal and runs one frame before the first pointer event.
 */
#include "host/widgets/input/continually_press.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/core/time.h"
#include "tests/host/widgets/input/gesture_fixture.h"

namespace widgettest {
namespace {

using Corvix::test::ScriptedPointer;

class ContinuallyPressTest : public GestureTest {
protected:
    void SetUp() override {
        repeat = stage.Box("btn", {200, 200})->AddComponent<ContinuallyPress>();
        repeat->SetTrigger(journal.Recorder("Press"));
        Frame();
    }
    // Presses and returns the game time of the frame that saw the press.
    double Press() {
        finger.Down(stage.At());
        Frame();
        return platform::Time::GameTime();
    }
    // Times of `name` calls, measured from `origin`.
    std::vector<double> Since(double origin, const std::string& name) const {
        std::vector<double> times = journal.TimesOf(name);
        for (double& t : times) t -= origin;
        return times;
    }
    // Two frames, 1/32 s, of slack cover times such as 0.1 s that are no multiple of 1/64. A size
    // mismatch returns from this helper before the loop can read past the shorter list, but the
    // calling test goes on.
    static void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected) {
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(actual[i], expected[i], 2 * kFrame);
        }
    }

    ContinuallyPress* repeat = nullptr;
    ScriptedPointer finger = ScriptedPointer::Finger();
};

TEST_F(ContinuallyPressTest, HoldingRepeatsFromATenthOfTheIntervalAndTheReleaseClicks) {
    const double pressed = Press();
    Run(2.5);
    finger.Up();
    Run(1.5);
    // The last 2.5 is the click of the release. The next repeat would have been due at 3.1, inside
    // the 1.5 s that follow, so its absence shows that the release stops the repeats.
    ExpectNear(Since(pressed, "Press"), {0.1, 1.1, 2.1, 2.5});
    EXPECT_FALSE(repeat->pressed);
}

TEST_F(ContinuallyPressTest, AutomaticModeOutlivesTheReleaseUntilTheNextPress) {
    repeat->onlyAuto = true;
    repeat->SetAutoPress(3, journal.Recorder("StartAuto"), journal.Recorder("EndAuto"));
    const double pressed = Press();
    Run(5);
    finger.Up();  // the release still clicks
    Run(2.5);
    EXPECT_TRUE(repeat->autoPressing);
    const double again = Press();
    finger.Up();
    Run(1);
    ExpectNear(Since(pressed, "StartAuto"), {3});
    // Nothing comes before 3 s, since onlyAuto mutes the plain repeats. The release click at 5 s
    // takes the place of the repeat due at 5.1 and restarts the interval, hence 6 and 7. The last
    // entry is the click of the second release, one frame after its press.
    ExpectNear(Since(pressed, "Press"), {3.1, 4.1, 5, 6, 7, again - pressed});
    ExpectNear(Since(pressed, "EndAuto"), {again - pressed});
    EXPECT_FALSE(repeat->autoPressing);
}

TEST_F(ContinuallyPressTest, DisablingPausesAutomaticModeAndStopAutoEndsIt) {
    repeat->SetAutoPress(0.5f, journal.Recorder("StartAuto"), journal.Recorder("EndAuto"));
    Press();
    Run(1);
    finger.Up();
    Run(0.1);
    ASSERT_TRUE(repeat->autoPressing);
    journal.Clear();
    repeat->SetIsEnable(false);
    Run(3);
    EXPECT_EQ(journal.Names(), "");
    repeat->SetIsEnable(true);
    Run(2.5);
    // Two repeats fit into 2.5 s at an interval of 1 s; the 3 s spent disabled are not made up.
    EXPECT_EQ(journal.Names(), "Press,Press");
    journal.Clear();
    repeat->StopAuto();
    repeat->StopAuto();  // already off: no second call
    Run(2);
    EXPECT_EQ(journal.Names(), "EndAuto");
    // A new interval restarts the count a tenth of it before the next repeat.
    repeat->SetTriggerInterval(2);
    EXPECT_FLOAT_EQ(repeat->pressTime, 1.8f);
    repeat->SetIsEnable(false);
    EXPECT_FALSE(repeat->pressed);
}

}  // namespace
}  // namespace widgettest
