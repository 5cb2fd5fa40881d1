/*
 * Checks how light scroll views move under touch, animation and direct calls, mostly by comparing
 * positions frame by frame with numbers worked out from the motion formulas. A test builds a view,
 * lets a frame start it, plays a touch script or calls a scroll method, then steps time and
 * compares the content's position with the journal of callbacks. Touch calls advance frames
 * themselves, so a release has already run its first frame of gliding or coasting when it returns.
 * For a vertical view normalized y is 1 at the top and 0 at the bottom, while the content position
 * grows from 0 to the range. Tables of cases destroy their view at the end of a pass.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/widgets/scroll/scroll.h"
#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "platform/ui/ui.h"
#include "tests/host/widgets/scroll/lite_fixture.h"
#include "tests/support/widgets/scroll_list.h"

namespace litetest {
namespace {

using platform::SceneObject;
using platform::Vector2;
using platform::ui::UiElement;
using State = LiteScroll::ReleaseState;

// Fixed step for the timed checks: 0.2 s is 12 of these frames and 0.5 s is 30.
constexpr double kFrame = 1.0 / 60;

// Records every call of the item-update hook.
class ProbeScroll : public LiteScroll {
public:
    // One entry per call, in call order, such as "init force" or "plain onlyPos".
    std::vector<std::string> updates;
    // Replaces the base hook without calling it, so a probe view records the request and does
    // nothing else with it.
    void UpdateItemPos(bool init, bool forceUpdate, bool onlyPos) override {
        updates.push_back(std::string(init ? "init " : "") + (forceUpdate ? "force" : "plain") +
                          (onlyPos ? " onlyPos" : ""));
    }
    // Naming LiteScroll as the base lets the probe be built by class name and still take the
    // fields of a light view.
    static void Describe(platform::reflect::ClassBuilder<ProbeScroll>& c) {
        c.Name("ProbeScroll").Base<LiteScroll>();
    }
};

class LiteScrollViewTest : public LiteScrollTest {
protected:
    // A started view whose callbacks note their names.
    LiteScroll* MakeNotedView(const ViewOptions& options) {
        LiteScroll* view = MakeView(options);
        // The six functions share the fixture's token, which is how the destruction test counts
        // those still held. They are set before the first frame, so a callback made while starting
        // would show up in the journal as well.
        view->beginDragAction = Note("begin");
        view->endScrollAction = Note("end");
        view->upLeftHintAction = Note("upLeftHint");
        view->upLeftReleaseAction = Note("upLeftRelease");
        view->downRightHintAction = Note("downRightHint");
        view->downRightReleaseAction = Note("downRightRelease");
        engine.Frames(1);
        return view;
    }
    // A child of the view's content with a size and the layout marker (when `marked`).
    UiElement* AddChild(LiteScroll& view, Vector2 size, bool marked = true) {
        SceneObject* child = SceneObject::Create("child", view.content->Owner());
        UiElement* e = platform::ui::EnsureElement(child);
        e->SetSizeDelta(size);
        // The marker decides whether the view's own layout places this child; unmarked children
        // are used to show what is left alone.
        if (marked) child->AddComponent<LiteScrollItem>();
        return e;
    }
};

// A vertical view over 1,000 units of range, pulled down past its top by 10 units a frame.
TEST_F(LiteScrollViewTest, APullPastTheTopResistsThenGlidesBack) {
    LiteScroll* view = MakeNotedView({});
    // 1,200 units of content less the 200 of the viewport.
    ASSERT_FLOAT_EQ(view->normalizedArea.y, 1000);
    touch.Down(Centre(*view));
    // Each frame's pull moves the content by 1 / (1 + 20 × overshoot) of it; past 40 units the hint fires.
    const struct {
        // Frames are counted from the press. The overshoot in the formula includes the whole step:
        // the first 10 units would overshoot by 0.01 of the range, so 10 / 1.2 = 8.3333 is
        // applied. The second aims at 18.3333, giving 10 / 1.36667 = 7.3171 and a total of
        // 15.6504. Frames 6 and 7 lie on either side of the 40 units that fire the hint.
        int frame;
        float along;
        const char* notes;
    } pull[] = {
        {1, -8.3333f, "begin"},
        {2, -15.6504f, "begin"},
        {3, -22.2598f, "begin"},
        {6, -39.3174f, "begin"},
        {7, -44.3518f, "begin,upLeftHint"},
        {12, -66.4404f, "begin,upLeftHint"},
    };
    int frame = 0;
    for (const auto& row : pull) {
        SCOPED_TRACE(row.frame);
        // Rows hold running frame numbers, so the pull advances by the difference from the row
        // before.
        touch.Move({0, -10}, row.frame - frame);
        frame = row.frame;
        EXPECT_NEAR(Along(*view), row.along, 1e-3);
        EXPECT_EQ(Notes(), row.notes);
    }
    EXPECT_TRUE(view->exceeding);
    EXPECT_EQ(view->releaseState, State::Up);

    // The release fires its callback and glides back over 0.2 s with a cubic ease-out, from its own frame.
    touch.Up();
    EXPECT_EQ(Notes(), "begin,upLeftHint,upLeftRelease");
    const struct {
        int frame;
        // What is left after t seconds is 66.4404 × (1 - t / 0.2)³. Frame 1 gives 66.4404 ×
        // (11/12)³ = 51.176, and frame 6, halfway, gives an eighth, 8.3051.
        float along;
    } glide[] = {{1, -51.1760f}, {2, -38.4493f}, {6, -8.3051f}, {11, -0.0384f}};
    // The release has already run the first frame of the glide, so the first row advances by zero
    // frames.
    frame = 1;
    for (const auto& row : glide) {
        SCOPED_TRACE(row.frame);
        engine.Frames(row.frame - frame, kFrame);
        frame = row.frame;
        EXPECT_NEAR(Along(*view), row.along, 1e-3);
        EXPECT_EQ(Notes("end"), "");
    }
    // This reaches frame 13, one past the 12 that 0.2 s takes. The landing is compared exactly
    // because the glide must end on the target itself, not near it.
    engine.Frames(2, kFrame);
    EXPECT_EQ(view->NormalizedPosition(), Vector2(0, 1));
    EXPECT_FLOAT_EQ(Along(*view), 0);
    EXPECT_EQ(Notes(), "begin,upLeftHint,upLeftRelease,end");
    engine.Frames(30, kFrame);
    EXPECT_EQ(Notes("end"), "end") << "one stop";
}

// 12 frames of 10 units past an end: 66 units of pull. Each view has 1,000 units of range.
TEST_F(LiteScrollViewTest, PullsPastEitherEndFireTheirHintOnce) {
    // Horizontal positions run the other way from vertical ones: x is 0 at the left end, where the
    // content starts, and 1 at the right. The up-left callbacks therefore serve the top and the
    // left end, the down-right ones the bottom and the right.
    const struct {
        const char* name;
        bool vertical;
        Vector2 from;  // the position before the pull
        Vector2 step;
        int frames;
        State state;
        const char* notes;
    } cases[] = {
        {"down past the top", true, {0, 1}, {0, -10}, 12, State::Up, "upLeftHint,upLeftRelease,end"},
        {"up past the bottom", true, {0, 0}, {0, 10}, 12, State::Down, "downRightHint,downRightRelease,end"},
        {"right past the left end", false, {0, 0}, {10, 0}, 12, State::Left, "upLeftHint,upLeftRelease,end"},
        {"left past the right end",
         false,
         {1, 0},
         {-10, 0},
         12,
         State::Right,
         "downRightHint,downRightRelease,end"},
        {"a pull short of the threshold", true, {0, 1}, {0, -10}, 5, State::None, "end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        journal.clear();
        // The lengths differ because the viewport is 300 wide but 200 high; both leave 1,000
        // units, so the same pull gives the same overshoot.
        LiteScroll* view = MakeNotedView({.vertical = c.vertical,
                                          .viewport = {300, 200},
                                          .contentLength = c.vertical ? 1200.0f : 1300.0f});
        // The jump starts from rest and adds nothing to the journal, which keeps "begin" as its
        // first entry for the erase below.
        view->ScrollToPosition(c.from, 0);
        engine.Frames(1);
        touch.Down(Centre(*view));
        touch.Move(c.step, c.frames);
        // Five frames stay under the 39.3 units that six would reach, so the last case never arms
        // a release; it still reports its stop after gliding back.
        EXPECT_EQ(view->releaseState, c.state);
        touch.Up();
        engine.Frames(30, kFrame);
        journal.erase(journal.begin());  // "begin"
        EXPECT_EQ(Notes(), c.notes);
        EXPECT_EQ(view->NormalizedPosition(), c.from) << "back in range, exactly";
        EXPECT_EQ(view->releaseState, c.state) << "latched until the next press";
        touch.Down(Centre(*view));
        EXPECT_EQ(view->releaseState, State::None);
        touch.Up();
        // The next view is built at the same place on the canvas, so this one must be gone before
        // the next press.
        platform::Destroy(view->Owner());
    }
}

TEST_F(LiteScrollViewTest, BoundsLockClampsDragsAndCoastingAtTheEnds) {
    const struct {
        const char* name;
        Vector2 from;
        Vector2 step;
        float end;  // the content position at the end the view runs into
    } cases[] = {
        {"pulled down past the top", {0, 1}, {0, -10}, 0},
        {"flicked up into the bottom", {0, 0.05f}, {0, 40}, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        journal.clear();
        LiteScroll* view = MakeNotedView({.fields = R"("boundsLock": true)"});
        // The second case starts 50 units short of the bottom, so its second step of 40 already
        // runs into the end.
        view->ScrollToPosition(c.from, 0);
        engine.Frames(1);
        touch.Down(Centre(*view));
        // The starting value lies on the inner side of the limit. At the top, the minimum stays 0
        // unless the content goes below it; at the bottom, -1 is replaced by the first position
        // read.
        float furthest = c.end == 0 ? 0.0f : -1.0f;
        for (int i = 0; i < 12; ++i) {
            touch.Move(c.step);
            furthest = c.end == 0 ? std::min(furthest, Along(*view)) : std::max(furthest, Along(*view));
        }
        // Releasing during a move leaves speed to coast with, so the clamp is tested beyond the
        // drag as well.
        touch.Up(c.step);
        // Sampled after each of the 180 frames, since a brief overshoot that came back would not
        // show in the final position.
        for (int i = 0; i < 180; ++i) {
            engine.Frames(1, kFrame);
            furthest = c.end == 0 ? std::min(furthest, Along(*view)) : std::max(furthest, Along(*view));
        }
        EXPECT_FLOAT_EQ(furthest, c.end) << "never past the end";
        EXPECT_FLOAT_EQ(Along(*view), c.end);
        EXPECT_FALSE(view->exceeding);
        EXPECT_EQ(view->releaseState, State::None);
        EXPECT_EQ(Notes(), "begin,end") << "no hint, no release callback, one stop";
        platform::Destroy(view->Owner());
    }
}

// 10,000 units of range and decelerationRate 2: four steps of 125 and a release at 7,500 units a second
// give a normalized speed of -1.5; each frame the ratio is (1 / (0.5 + t) - 1/3) / 2, t the seconds since
// the release, until the speed it leaves falls under 0.01.
TEST_F(LiteScrollViewTest, AReleaseCoastsOnTheDecelerationCurve) {
    // 10,200 less the viewport's 200 gives the 10,000 units of range.
    LiteScroll* view = MakeNotedView({.contentLength = 10200, .fields = R"("decelerationRate": 2)"});
    touch.Down(Centre(*view));
    touch.Move({0, 125}, 4);
    ASSERT_NEAR(Along(*view), 500, 1e-3);
    touch.Up({0, 125});  // the first frame of coasting
    EXPECT_TRUE(view->decelerating);
    // 7,500 units a second × 2 / 10,000 = 1.5. It is negative because normalized y falls as the
    // content moves up.
    EXPECT_EQ(view->lastSpeed, Vector2(0, -1.5f));
    const struct {
        int frame;
        float ratio;
        // A frame moves the content by 1.5 × 10,000 / 60 = 250 units times the ratio. Frame 1 adds
        // 250 × 0.801075 = 200.269 to the 500 already dragged, so the release's own step of 125 is
        // not added on top. Frame 2 adds 192.708 and reaches 892.977.
        float along;
    } trace[] = {
        {1, 0.801075f, 700.269f},   {2, 0.770833f, 892.977f},    {30, 0.333333f, 4386.625f},
        {60, 0.166667f, 6156.876f}, {120, 0.033333f, 7471.451f}, {143, 0.006744f, 7579.723f},
    };
    int frame = 1;
    for (const auto& row : trace) {
        SCOPED_TRACE(row.frame);
        engine.Frames(row.frame - frame, kFrame);
        frame = row.frame;
        EXPECT_NEAR(view->decelerationRatio, row.ratio, 1e-5);
        EXPECT_NEAR(Along(*view), row.along, 0.05);
        EXPECT_TRUE(view->decelerating);
        EXPECT_EQ(Notes("end"), "");
    }
    // At frame 143 the speed is 1.5 × 0.006744 = 0.0101, just above the limit; at frame 144 it is
    // 1.5 × 0.005747 = 0.0086. That last frame still moves the content by 1.44 units before the
    // coasting ends.
    engine.Frames(1, kFrame);  // 2.4 s: the remaining speed is under 0.01
    EXPECT_FALSE(view->decelerating);
    EXPECT_EQ(view->decelerationRatio, 0);
    EXPECT_NEAR(Along(*view), 7581.16f, 0.05);
    EXPECT_EQ(Notes("end"), "end");
    engine.Frames(60, kFrame);
    EXPECT_EQ(Notes("end"), "end");
}

TEST_F(LiteScrollViewTest, CoastingIntoAnEndOvershootsThenSpringsBack) {
    LiteScroll* view = MakeNotedView({});
    // The bottom is 100 units away and the drag covers 80 of them, so the release carries the
    // content over the end.
    view->ScrollToPosition({0, 0.1f}, 0);
    touch.Down(Centre(*view));
    touch.Move({0, 40}, 2);
    touch.Up({0, 40});
    float lowest = 1;
    int overshooting = 0;
    // Stops when the coasting ends, or after 100 counted frames if the overshoot does not die
    // down.
    while (view->decelerating && overshooting < 100) {
        const float before = view->decelerationRatio;
        const bool wasExceeding = view->exceeding;
        engine.Frames(1, kFrame);
        lowest = std::min(lowest, view->NormalizedPosition().y);
        // Counts a frame that both starts and ends past the end. The frame that crosses it began
        // in range, so the stronger braking need not apply to it.
        if (!wasExceeding || !view->exceeding) continue;
        ++overshooting;
        SCOPED_TRACE(overshooting);
        // Past the end the ratio must lose between 0.1 and 0.5 a frame, far more than the ordinary
        // curve takes; the small margin allows for float rounding.
        EXPECT_GE(before - view->decelerationRatio, 0.1f - 1e-6f);
        EXPECT_LE(before - view->decelerationRatio, 0.5f + 1e-6f);
    }
    EXPECT_GT(overshooting, 0);
    EXPECT_LT(lowest, 0) << "past the end for a moment";
    // Read before another frame runs, while the return that follows the coasting is still under
    // way.
    EXPECT_TRUE(view->m_bscrollTargeting) << "springing back";
    EXPECT_FLOAT_EQ(view->m_scrollDuration, 0.06f);
    // Five frames are 0.083 s, longer than the 0.06 s of the return. Coasting and return together
    // report a single stop.
    engine.Frames(5, kFrame);
    EXPECT_EQ(view->NormalizedPosition(), Vector2(0, 0));
    EXPECT_FLOAT_EQ(Along(*view), 1000);
    EXPECT_EQ(Notes(), "begin,end");
}

TEST_F(LiteScrollViewTest, AReleaseAtOrBelowTheSpeedThresholdStopsAtOnce) {
    // 10 units a frame, released without moving: (600 + 0) / 2 × 0.2 / 1,000 = 0.06 normalized.
    const struct {
        // The release speed of 0.06 lies between the last two thresholds, so 0.05 lets it coast
        // and 0.07 stops it.
        float threshold;
        bool coasts;
    } cases[] = {{0, true}, {0.05f, true}, {0.07f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.threshold);
        journal.clear();
        LiteScroll* view = MakeNotedView({});
        view->decelerationSpeedThreshold = c.threshold;
        touch.Down(Centre(*view));
        touch.Move({0, 10}, 3);
        touch.Up();
        EXPECT_EQ(view->decelerating, c.coasts);
        // A view that does not coast reports its stop within the frame of the release; a coasting
        // one has yet to report.
        EXPECT_EQ(Notes("end"), c.coasts ? "" : "end");
        if (!c.coasts) {
            EXPECT_EQ(view->lastSpeed, Vector2());
        }
        platform::Destroy(view->Owner());
    }
}

TEST_F(LiteScrollViewTest, ScrollToPositionJumpsOrEasesOutAndLandsExactly) {
    // The view is built by class name, so the class must be registered before MakeView asks for
    // it.
    platform::reflect::Register<ProbeScroll>();
    auto* view = MakeView<ProbeScroll>({.cls = "ProbeScroll"});
    view->endScrollAction = Note("end");
    engine.Frames(1);
    // Drops the updates made while the view started, leaving those of the jump.
    view->updates.clear();

    view->ScrollToPosition({0, 0.25f}, 0, true);
    // A quarter of the range above the bottom: (1 - 0.25) × 1,000 = 750.
    EXPECT_FLOAT_EQ(Along(*view), 750);
    EXPECT_EQ(view->updates, std::vector<std::string>{"force"}) << "a jump updates the items at once";
    EXPECT_EQ(Notes(), "") << "a jump from rest is no stop";

    // Sets the starting point of the animation. The journal shows one "end" after both calls, so
    // this jump reports nothing.
    view->ScrollToPosition({0, 1}, 0);
    view->ScrollToPosition({0, 0}, 0.5f);
    // From the top to the bottom: 1,000 × (1 - (1 - t / 0.5)³).
    const struct {
        int frame;
        // Frame 10 is a third of the way through the 0.5 s: 1,000 × (1 - (2/3)³) = 703.704.
        float along;
    } eased[] = {{1, 96.704f}, {10, 703.704f}, {20, 962.963f}, {29, 999.963f}};
    int frame = 0;
    for (const auto& row : eased) {
        SCOPED_TRACE(row.frame);
        engine.Frames(row.frame - frame, kFrame);
        frame = row.frame;
        EXPECT_NEAR(Along(*view), row.along, 0.01);
    }
    // Frame 31, one past the end of the animation, where the target must be met exactly.
    engine.Frames(2, kFrame);
    EXPECT_FALSE(view->m_bscrollTargeting);
    EXPECT_EQ(view->NormalizedPosition().y, 0.0f);
    EXPECT_EQ(Notes(), "end");

    // A jump in the middle of an animation ends it where it jumped to, and that is a stop.
    view->ScrollToPosition({0, 1}, 0.5f);
    engine.Frames(10, kFrame);
    view->ScrollToPosition({0, 0.5f}, 0);
    EXPECT_FALSE(view->m_bscrollTargeting);
    EXPECT_EQ(Notes(), "end,end");
    // Longer than the 20 frames the animation had left, so a target that was not dropped would
    // pull the content away from 500.
    engine.Frames(30, kFrame);
    EXPECT_FLOAT_EQ(Along(*view), 500);
    EXPECT_EQ(Notes(), "end,end");

    // A press stops an animation where it is, and no stop is reported while the pointer is down.
    view->ScrollToPosition({0, 1}, 0.5f);
    engine.Frames(10, kFrame);
    touch.Down(Centre(*view));
    const float held = Along(*view);
    // Also longer than the rest of the animation; the content must stay put, and no stop is noted
    // while the press lasts.
    engine.Frames(30, kFrame);
    EXPECT_FLOAT_EQ(Along(*view), held);
    EXPECT_EQ(Notes(), "end,end");
}

TEST_F(LiteScrollViewTest, ManualMovesGlideBackIntoRange) {
    LiteScroll* view = MakeNotedView({});
    view->moveScrollManually({0, -100});
    // Held, the same step would overshoot by 0.1 of the range and be cut to 100 / (1 + 20 × 0.1) =
    // 33.3 units.
    EXPECT_FLOAT_EQ(Along(*view), -100) << "no resistance when not held";
    EXPECT_TRUE(view->m_bscrollTargeting);
    // 14 frames are 0.233 s, time enough for the glide back to finish.
    engine.Frames(14, kFrame);
    EXPECT_FLOAT_EQ(Along(*view), 0);
    EXPECT_EQ(Notes(), "end");
    view->moveScrollManually({0, 300});
    engine.Frames(14, kFrame);
    EXPECT_FLOAT_EQ(Along(*view), 300) << "within range it stays";
}

TEST_F(LiteScrollViewTest, AContentThatFitsIgnoresDragsUnlessShrinkable) {
    const struct {
        bool shrinkable;
        bool needScroll;
        // The plain case keeps the negative range, 150 - 200 = -50, while the shrinkable one gets
        // an area of 1 by 1 and counts as scrollable.
        Vector2 area;
    } cases[] = {{false, false, {0, -50}}, {true, true, {1, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shrinkable);
        journal.clear();
        LiteScroll* view = MakeNotedView({.contentLength = 150});
        view->shrinkable = c.shrinkable;
        // `shrinkable` was changed after the view had started, so the view is measured again
        // before the checks.
        view->Init();
        EXPECT_EQ(view->needScroll, c.needScroll);
        EXPECT_EQ(view->normalizedArea, c.area);
        touch.Down(Centre(*view));
        touch.Move({0, 10}, 3);
        // Compares two truths: the content has moved exactly when the view needs scrolling.
        EXPECT_EQ(Along(*view) != 0, c.needScroll);
        touch.Up();
        engine.Frames(30, kFrame);
        if (!c.needScroll) {
            view->moveScrollManually({0, 20});
            EXPECT_FLOAT_EQ(Along(*view), 0) << "no manual move either";
            view->ScrollToPosition({0, 0.5f}, 0);
            // Halfway through a range of -50 is (1 - 0.5) × -50 = -25.
            EXPECT_FLOAT_EQ(Along(*view), -25) << "a position set directly still applies";
        }
        platform::Destroy(view->Owner());
    }
}

TEST_F(LiteScrollViewTest, AShrunkContentMovesAViewLeftPastItsEndToTheEnd) {
    const struct {
        bool vertical;
        Vector2 end;
    } cases[] = {{true, {0, 0}}, {false, {1, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vertical);
        LiteScroll* view =
            MakeView({.vertical = c.vertical, .contentLength = c.vertical ? 1200.0f : 1300.0f});
        // With the countdown over, the view no longer measures by itself, so the correction below
        // can be credited to SetDirty.
        engine.Frames(5);  // Init's re-measure countdown runs out
        ASSERT_FALSE(view->Dirty());
        view->ScrollToPosition(c.end, 0);
        ASSERT_FLOAT_EQ(Along(*view), 1000);
        view->content->SetSizeWithCurrentAnchors(
            c.vertical ? platform::ui::Axis::Vertical : platform::ui::Axis::Horizontal,
            c.vertical ? 600 : 700);
        view->SetDirty(true);
        // 600 - 200 vertically and 700 - 300 horizontally both leave 400. No frame runs in
        // between, so SetDirty measures and moves the content within the call.
        EXPECT_FLOAT_EQ(view->normalizedArea[c.vertical ? 1 : 0], 400);
        EXPECT_FLOAT_EQ(Along(*view), 400) << "at the new end";
        EXPECT_EQ(view->NormalizedPosition(), c.end);
        platform::Destroy(view->Owner());
    }
}

// Two marked children of 50 and 80 along the axis and one unmarked, spacing 10, offsets top 5, bottom 7,
// left 3, right 4.
TEST_F(LiteScrollViewTest, AlignLaysOutTheMarkedChildren) {
    const struct {
        const char* name;
        bool vertical;
        bool reverse;
        // A spacing follows the last child too: 5 + 50 + 10 + 80 + 10 + 7 = 162 down, and 3 + 50 +
        // 10 + 80 + 10 + 4 = 157 across. The other axis stays 0 because the content is stretched
        // along it.
        Vector2 contentSize;  // size delta
        // The second child starts after the offset, the first child and one spacing: 5 + 50 + 10 =
        // 65. Reversed vertical layout counts up from the bottom offset, 7 and then 67; reversed
        // horizontal layout still grows to the right, but from the right offset.
        Vector2 first, second;
    } cases[] = {
        {"vertical", true, false, {0, 162}, {0, -5}, {0, -65}},
        {"vertical from the bottom", true, true, {0, 162}, {0, 7}, {0, 67}},
        {"horizontal", false, false, {157, 0}, {3, 0}, {63, 0}},
        {"horizontal from the right offset", false, true, {157, 0}, {4, 0}, {64, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LiteScroll* view = MakeView({.vertical = c.vertical,
                                     .fields = std::string(R"("align": true, "reverse": )") +
                                               (c.reverse ? "true" : "false") +
                                               R"(, "fSpacing": 10, "fTopOffset": 5, "fBottomOffset": 7,
                                                  "fLeftOffset": 3, "fRightOffset": 4)"});
        UiElement* first = AddChild(*view, c.vertical ? Vector2(300, 50) : Vector2(50, 200));
        // Placed between the marked children, so it would push the second one along if the layout
        // gave it room.
        UiElement* stranger = AddChild(*view, {40, 40}, false);
        stranger->SetAnchoredPosition({1, 2});
        UiElement* second = AddChild(*view, c.vertical ? Vector2(300, 80) : Vector2(80, 200));
        // The children are added before this frame, in which the view starts and lays them out.
        engine.Frames(1);
        EXPECT_EQ(view->content->SizeDelta(), c.contentSize);
        EXPECT_EQ(first->AnchoredPosition(), c.first);
        EXPECT_EQ(second->AnchoredPosition(), c.second);
        EXPECT_EQ(stranger->AnchoredPosition(), Vector2(1, 2)) << "not marked: left alone";
        platform::Destroy(view->Owner());
    }
}

// A track 100 long beside a viewport of 200 over 1,200 units of content: the thumb is 100 × 200 / 1,201
// long and travels the rest of the track.
TEST_F(LiteScrollViewTest, TheScrollBarFollowsTheViewAndDrivesIt) {
    LiteScroll* view = MakeView({});
    LiteScrollSlider* bar = AddSlider(*view, {20, 100});
    engine.Frames(1);
    UiElement* thumb = bar->slidingBar.Get();
    const float length = 100 * 200 / 1201.0f;
    // The thumb is about 16.65 long, which leaves about 83.35 to travel.
    const float travel = 100 - length;
    ASSERT_TRUE(bar->needSliding);
    EXPECT_TRUE(bar->Owner()->IsActiveSelf());
    EXPECT_FLOAT_EQ(thumb->Size().y, length);
    // With its pivot at the top, the thumb sits at 0 for the top of the content and moves to
    // negative y from there.
    EXPECT_EQ(thumb->Pivot(), Vector2(0.5f, 1));
    EXPECT_FLOAT_EQ(bar->normalizedArea.y, travel);

    const struct {
        float position;
        float thumbY;
        // An overscroll of 0.2 takes a fifth off the thumb, about 13.3 units. At 0.5 half of it
        // would be 8.3, so the minimum of 10 applies.
        float thumbLength;
    } cases[] = {
        {1, 0, length},       {0.5f, -0.5f * travel, length},
        {0, -travel, length}, {1.2f, 0, 0.8f * length},  // overscrolled: shorter
        {1.5f, 0, 10},                                   // never shorter than 10
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        view->SetNormalizedPosition({0, c.position});
        // The bar is read after a frame, which gives it time to follow the position set on the
        // view.
        engine.Frames(1);
        EXPECT_NEAR(thumb->AnchoredPosition().y, c.thumbY, 1e-3);
        EXPECT_NEAR(thumb->Size().y, c.thumbLength, 1e-3);
    }

    // Dragging the thumb down 40 units scrolls the view by 40 / travel of its range.
    view->SetNormalizedPosition({0, 1});
    view->Init();  // the thumb regains its length
    engine.Frames(1);
    // Read again after Init, since the travel depends on the thumb's length and the checks below
    // divide by it.
    const float fullTravel = bar->normalizedArea.y;
    // At the top of the content the thumb covers the first 16.65 of the 100 units, from 50 down to
    // about 33.3 above the centre, so 45 lands on it.
    const Vector2 onThumb = Centre(*view) + Vector2(0, 45);
    touch.Down(onThumb);
    touch.Move({0, -20}, 2);
    EXPECT_FLOAT_EQ(thumb->AnchoredPosition().y, -40);
    // 40 / 83.35 is about 0.48 of the range, so the content ends up near 480.
    EXPECT_NEAR(view->NormalizedPosition().y, 1 - 40 / fullTravel, 1e-5);
    EXPECT_NEAR(Along(*view), 1000 * 40 / fullTravel, 1e-2);
    // Far more than the 43 or so units left, to show that thumb and view both stop at the end.
    touch.Move({0, -200});
    EXPECT_FLOAT_EQ(thumb->AnchoredPosition().y, -fullTravel) << "within its travel";
    EXPECT_FLOAT_EQ(view->NormalizedPosition().y, 0);
    touch.Up();
    EXPECT_FALSE(bar->holding);

    // A content that fits its viewport needs no bar.
    view->content->SetSizeWithCurrentAnchors(platform::ui::Axis::Vertical, 150);
    // The new length takes effect through Init, which also hides the bar's object.
    view->Init();
    EXPECT_FALSE(bar->needSliding);
    EXPECT_FALSE(bar->Owner()->IsActiveSelf());
}

// Elements shrink by 0.1 per 100 units from the viewport's centre and shift sideways by (1 - scale) × 10%
// of the viewport's width.
TEST_F(LiteScrollViewTest, FocusScrollScalesItsElementsByTheirDistanceFromTheCentre) {
    auto* view = MakeView<FocusScroll>({.cls = "FocusScroll"});
    // Neither child carries the marker, yet both are listed below: this view takes in unmarked
    // children as well.
    UiElement* near = AddChild(*view, {100, 100}, false);
    UiElement* far = AddChild(*view, {100, 100}, false);
    near->SetLocalPosition({0, -100, 0});  // at the centre of a viewport 200 high showing the top
    far->SetLocalPosition({0, -600, 0});
    engine.Frames(1);
    EXPECT_EQ(view->listElts.size(), 2u);
    // Minus a tenth of the viewport's 300 by 200.
    EXPECT_EQ(view->focusOffset, platform::Vector3(-30, -20, 0));
    EXPECT_EQ(near->LocalScale(), platform::Vector3(1, 1, 1));
    EXPECT_EQ(near->LocalPosition(), platform::Vector3(0, -100, 0));
    // The far element is 500 units from the centre: 1 - 5 × 0.1 = 0.5. Its shift is (1 - 0.5) × 30
    // = 15.
    EXPECT_EQ(far->LocalScale(), platform::Vector3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(far->LocalPosition(), platform::Vector3(15, -600, 0));

    // Listing again keeps the positions recorded before the shift.
    view->Init();
    view->ScrollToPosition({0, 0.5f}, 0);  // the far element at the centre
    engine.Frames(1);
    EXPECT_EQ(far->LocalScale(), platform::Vector3(1, 1, 1));
    // Had Init recorded the shifted place as the new origin, x would be 15 here and would drift
    // further with each listing.
    EXPECT_EQ(far->LocalPosition(), platform::Vector3(0, -600, 0));
    EXPECT_EQ(near->LocalScale(), platform::Vector3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(near->LocalPosition(), platform::Vector3(15, -100, 0));
}

// A vertical light view fills the first item of a horizontal snap list and hands it the drags that run
// across its own axis.
TEST_F(LiteScrollViewTest, NestedInAWrapScrollItHandsSidewaysDragsOn) {
    const struct {
        const char* name;
        // Both steps carry 2 units of sideways drift, so the choice of axis rests on the larger
        // part of the move.
        Vector2 step;
        const char* current;  // the snap list's item afterwards
        float along;          // the light view's content afterwards
    } cases[] = {
        {"sideways: the snap list moves on", {-25, 2}, "item1", 0},
        {"along: the light view scrolls", {2, 25}, "item0", 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WrapScroll* outer = Corvix::test::MakeList(canvas, {.items = 3});
        engine.Frames(1);
        // The snap list starts on its first item, the one that holds the light view.
        outer->ScrollToIndex(0, true);
        // A threshold of 1 keeps the release from coasting, so the second case ends at exactly 4 ×
        // 25 = 100.
        LiteScroll* view = MakeView(
            {.fields = R"("decelerationSpeedThreshold": 1)", .parent = outer->m_listElts[0]->Owner()});
        // Without this link the light view would have nowhere to pass a drag that runs across its
        // axis.
        view->event_fallback = outer;
        engine.Frames(1);
        touch.Down(Centre(*view));
        touch.Move(c.step, 4);
        touch.Up();
        // Gives the snap list time to settle before its current item is read.
        engine.Frames(60);
        ASSERT_TRUE(outer->m_curElt);
        EXPECT_EQ(outer->m_curElt->Owner()->Name(), c.current);
        EXPECT_NEAR(Along(*view), c.along, 1e-3);
        platform::Destroy(outer->Owner());
    }
}

TEST_F(LiteScrollViewTest, DestructionReleasesTheCallbacks) {
    LiteScroll* view = MakeNotedView({});
    // The fixture's own copy and one in each of the six callbacks.
    EXPECT_EQ(token.use_count(), 7);
    platform::Destroy(view->Owner());
    // Checked with no frame in between: destroying the object must drop the callbacks at once, not
    // at some later cleanup.
    EXPECT_EQ(token.use_count(), 1);
}

}  // namespace
}  // namespace litetest
