#include <gtest/gtest.h>

#include <vector>

#include "tests/host/widgets/scroll/scroll_fixture.h"

namespace {

using platform::Vector3;

class FollowingTest : public scrolltest::ScrollTest {
protected:
    FollowingTest() {
        follower = MakeElement({10, 10})->Owner()->AddComponent<Following>();
        target = MakeElement({10, 10});
        target->SetAnchoredPosition({100, 0});
    }
    Vector3 Position() const {
        return follower->Owner()->GetComponent<platform::ui::UiElement>()->WorldPosition();
    }
    Vector3 Offset() const { return Position() - target->WorldPosition(); }

    Following* follower = nullptr;
    platform::ui::UiElement* target = nullptr;
};

TEST_F(FollowingTest, ApproachesFasterTheLongerItFollowsAndSnapsAtTheEnd) {
    engine.Frames(2, 0.25);  // no target: stays
    EXPECT_EQ(Offset(), Vector3(-100, 0, 0));
    EXPECT_EQ(follower->timer, 0);

    follower->target = target;
    std::vector<float> gaps;
    for (int frame = 0; frame < 4; ++frame) {
        engine.Frames(1, 0.25);
        gaps.push_back(-Offset().x);
    }
    // Each frame closes timer × lerpRate of what is left: 1/4, then 1/2, 3/4 and all of it.
    EXPECT_NEAR(gaps[0], 75, 1e-3);
    EXPECT_NEAR(gaps[1], 37.5, 1e-3);
    EXPECT_NEAR(gaps[2], 9.375, 1e-3);
    EXPECT_NEAR(gaps[3], 0, 1e-3);
    EXPECT_FLOAT_EQ(follower->timer, 1);
    engine.Frames(1, 0.25);  // within 0.01: snaps and restarts the timer
    EXPECT_EQ(follower->timer, 0);
    EXPECT_EQ(Offset(), Vector3());

    // A faster rate closes the gap sooner.
    follower->lerpRate = 4;
    target->SetAnchoredPosition({200, 50});
    engine.Frames(1, 0.25);
    EXPECT_EQ(Offset(), Vector3());
}

TEST_F(FollowingTest, KeepsUpWithAMovingTarget) {
    follower->target = target;
    follower->lerpRate = 2;
    float lastGap = 1e9f;
    for (int frame = 0; frame < 20; ++frame) {
        target->SetAnchoredPosition({100 + 5.0f * float(frame), 0});  // moves 5 units a frame
        engine.Frames(1, 0.1);
        const float gap = Offset().Magnitude();
        if (frame > 5) {
            EXPECT_LE(gap, lastGap + 1e-3) << frame;
        }
        lastGap = gap;
    }
    // Once timer × lerpRate reaches 1 the follower lands on the target each frame.
    EXPECT_LT(lastGap, 0.01f);
}

}  // namespace
