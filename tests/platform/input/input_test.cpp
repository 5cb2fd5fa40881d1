/*
 * Checks when injected input becomes visible to code that reads it. Touch, mouse and system
 * keyboard events go in through InputInjector and show up in Input only after engine.Frames has
 * run a frame, while the setters on Input itself act at once. A press and release injected between
 * two frames are spread over two samples, so neither is lost. The last test runs with no engine at
 * all.
 */
#include <gtest/gtest.h>

#include "platform/input/input.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::Input;
using platform::InputInjector;
using platform::TouchPhase;

class InputTest : public Corvix::test::EngineTest {};

TEST_F(InputTest, TouchPhasesDeltasAndSameFrameRelease) {
    InputInjector::TouchDown(3, {10, 10});
    InputInjector::TouchUp(3);          // in the same frame: seen down first
    EXPECT_EQ(Input::TouchCount(), 0);  // nothing before the sample
    engine.Frames(1, 0.1);
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 3);
    // Nothing new is injected: this frame delivers the release held back by the previous one, and
    // the ended touch still counts until the next.
    engine.Frames(1, 0.1);
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    engine.Frames(1, 0.1);
    EXPECT_EQ(Input::TouchCount(), 0);

    InputInjector::TouchDown(1, {0, 0});
    engine.Frames(1, 0.1);
    InputInjector::TouchMove(1, {4, 3});
    // The move from (0, 0) to (4, 3) gives the delta, and this frame's 0.25 seconds gives
    // deltaTime.
    engine.Frames(1, 0.25);
    platform::Touch t = Input::GetTouch(0);
    EXPECT_EQ(t.phase, TouchPhase::Moved);
    EXPECT_EQ(t.deltaPosition, platform::Vector2(4, 3));
    EXPECT_FLOAT_EQ(t.deltaTime, 0.25f);
    engine.Frames(1, 0.1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, platform::Vector2());
    InputInjector::TouchDown(1, {9, 9});  // already down: refused
    EXPECT_EQ(log.Count(platform::LogType::Warning, "already down"), 1);
}

TEST_F(InputTest, MultiTouchSwitchAndMouseGivesNoTouches) {
    InputInjector::TouchDown(0, {0, 0});
    InputInjector::TouchDown(1, {5, 5});
    engine.Frames(1);
    EXPECT_EQ(Input::TouchCount(), 2);
    // No frame runs before the next reads, so the switch must drop the second finger immediately.
    Input::SetMultiTouchEnabled(false);
    EXPECT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
    InputInjector::TouchUp(0);
    InputInjector::TouchUp(1);
    // One frame shows the touches as ended and the next removes them, so the zero touch count
    // below concerns the mouse alone.
    engine.Frames(2);

    InputInjector::MouseMove({7, 8});
    InputInjector::MouseButton(0, true);
    InputInjector::MouseButton(0, false);  // a click between frames still shows a press
    engine.Frames(1);
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_EQ(Input::MousePosition(), platform::Vector2(7, 8));
    EXPECT_EQ(Input::TouchCount(), 0);
    engine.Frames(1);
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButton(0));
}

TEST_F(InputTest, KeyboardFollowsFieldsAtOnceAndTheSystemAtTheNextSample) {
    Input::SetKeyboardVisible(true);  // a field asking for it
    EXPECT_TRUE(Input::KeyboardVisible());
    InputInjector::SetKeyboardVisible(false);  // the user closes it
    EXPECT_TRUE(Input::KeyboardVisible());     // not before the sample
    engine.Frames(1);
    EXPECT_FALSE(Input::KeyboardVisible());
    engine.Frames(1);  // taken once: fields open it again later
    Input::SetKeyboardVisible(true);
    engine.Frames(1);
    EXPECT_TRUE(Input::KeyboardVisible());
}

TEST(InputWithoutEngine, ReadsAreEmptyAndInjectionIsRefused) {
    Corvix::test::LogCapture log;
    InputInjector::TouchDown(0, {1, 1});
    EXPECT_EQ(Input::TouchCount(), 0);
    EXPECT_FALSE(Input::GetMouseButton(0));
    // Exactly one warning: the refused injection logs it, and the two reads add none.
    EXPECT_EQ(log.Count(platform::LogType::Warning, "no engine"), 1);
}

}  // namespace
