/*
 * Exercises a list that brings one item at a time into view, by drag, by request or by an animated
 * style, and that can wrap round at its ends. A test makes a list through the shared fixture,
 * feeds it touches or scroll requests, runs frames until it has settled and compares the current
 * item, the order, the shown items and the content offset. Callbacks write to local journals,
 * which pins down their order, and copies of a token reveal when the list releases them. Tests
 * that loop over cases destroy the list at the end of each round, so no round sees the list of
 * another.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/widgets/scroll/scroll.h"
#include "platform/core/scene_object.h"
#include "platform/lua/reference.h"
#include "platform/ui/ui.h"
#include "tests/support/widgets/scroll_list.h"

namespace {

using Corvix::test::ContentAlong;
using Corvix::test::ItemOrder;
using Corvix::test::ListCentre;
using Corvix::test::ListOptions;
using Corvix::test::ShownItems;
using platform::SceneObject;
using platform::Vector2;
using platform::lua::Function;
using platform::reflect::Value;
using platform::ui::PointerData;
using platform::ui::UiElement;
using Animate = WrapScroll::WrapScrollAnimateType;

// A host callable standing in for a Lua function.
Function HostFunction(std::function<void(std::span<const Value> args)> body) {
    // The call reports success with an empty Value whatever the body does, so a test's lambda
    // needs no return value.
    return Function(platform::reflect::Callable::Of([body = std::move(body)](std::span<const Value> args) {
        body(args);
        return platform::reflect::Result<Value>(Value());
    }));
}

// Appends `name` to `journal` when called; `token` lives as long as some copy of the function does.
Function Recorder(std::vector<std::string>& journal, std::string name, std::shared_ptr<int> token = nullptr) {
    // The journal is held by reference and must outlive every call of the function; the name and
    // the token belong to the lambda.
    return HostFunction([&journal, name = std::move(name), token = std::move(token)](std::span<const Value>) {
        journal.push_back(name);
    });
}

// Runs `action` whenever its component is enabled or disabled.
class ActivityProbe : public platform::Component {
public:
    // Empty until the test assigns it, which can only happen after AddComponent has returned, so
    // both hooks check it before calling.
    std::function<void(bool)> action;

protected:
    void OnEnable() override {
        if (action) action(true);
    }
    void OnDisable() override {
        if (action) action(false);
    }
};

// An enclosing drag receiver that counts what it is handed.
class DragRecorder : public DragInterface {
public:
    int inits = 0, begins = 0, drags = 0, ends = 0;
    // Sum of the deltas received, to be compared with the whole movement of the finger.
    Vector2 moved;
    void OnInitializePotentialDrag(PointerData&) override { ++inits; }
    void OnBeginDrag(PointerData&) override { ++begins; }
    void OnDrag(PointerData& e) override {
        ++drags;
        moved += e.delta;
    }
    void OnEndDrag(PointerData&) override { ++ends; }
};

class WrapScrollTest : public Corvix::test::ScrollListTest {
protected:
    // The index counts in the current order, which wrapping changes, so after a wrap Item 0 need
    // not be the one named item0.
    UiElement* Item(const WrapScroll& list, int i) { return list.m_listElts[std::size_t(i)].Get(); }
    std::string Current(const WrapScroll& list) {
        return list.m_curElt ? list.m_curElt->Owner()->Name() : "none";
    }
};

// Drags at 60 frames per second from the list's centre; `step` per frame, then a release that moves by
// `last` in its own frame. Items are 300 wide (200 high) and the drag threshold is 8, so the first step
// of a slow drag is not applied.
TEST_F(WrapScrollTest, ReleaseChoosesTheItemByDistanceAndSpeed) {
    // Each row gives the item to land on and the offset that shows it. item1 lies 300 along a
    // horizontal list, so the content ends at -300; in a vertical list the content moves up
    // instead, to +200. An item that wrapped to the front lies at the origin, so its offset is 0.
    const struct {
        const char* name;
        bool horizontal;
        bool wrap;
        Vector2 step;
        int frames;
        Vector2 last;
        const char* current;  // after settling
        const char* order;    // the wrapped order afterwards, when it matters
        float content;        // along the axis, after settling
    } cases[] = {
        // 9 applied steps of 5 at 300 per second: short of 0.3 × 300 and slower than 400.
        {"short slow drag settles back", true, true, {-5, 0}, 10, {}, "item0", nullptr, 0},
        {"long slow drag moves on", true, true, {-5, 0}, 25, {}, "item1", nullptr, -300},
        // 75 units at 1500 per second.
        {"short flick moves on", true, true, {-25, 0}, 3, {-25, 0}, "item1", nullptr, -300},
        // Dragging right shows the previous item: the last item wraps round to the front.
        {"drag right wraps to the last item",
         true,
         true,
         {5, 0},
         25,
         {},
         "item9",
         "item9,item0,item1,item2,item3,item4,item5,item6,item7,item8",
         0},
        {"without wrap the first item is an end",
         true,
         false,
         {5, 0},
         25,
         {},
         "item0",
         "item0,item1,item2,item3,item4,item5,item6,item7,item8,item9",
         0},
        // Vertical: dragging up (content y growing) gives the next item.
        {"vertical drag up moves on", false, true, {0, 5}, 25, {}, "item1", nullptr, 200},
        {"vertical slow short drag settles back", false, true, {0, 5}, 10, {}, "item0", nullptr, 0},
        {"vertical flick down wraps whatever enableWrap says",
         false,
         false,
         {0, -25},
         3,
         {0, -25},
         "item9",
         "item9,item0,item1,item2,item3,item4,item5,item6,item7,item8",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WrapScroll* list = MakeList({.horizontal = c.horizontal, .wrap = c.wrap});
        touch.Down(ListCentre(*list));
        // With the first step of 5 lost to the threshold, 25 frames apply 24 × 5 = 120 units,
        // which is past 0.3 × 300 = 90 and also past 0.3 × 200 = 60. Ten frames apply 45, short of
        // both.
        touch.Move(c.step, c.frames);
        EXPECT_TRUE(list->HighLighting());
        EXPECT_TRUE(list->Dragging());
        touch.Up(c.last);
        // Both flags fall with the release itself, before any frame of the settle has run.
        EXPECT_FALSE(list->HighLighting());
        EXPECT_FALSE(list->Dragging());
        engine.Frames(60);
        EXPECT_FALSE(list->m_bScrollTweening);
        EXPECT_EQ(Current(*list), c.current);
        // A null element means the current one, so this checks that the stored index still agrees
        // with the current element after items have changed places.
        EXPECT_EQ(list->m_nCurIndex, list->EltIndex(nullptr));
        if (c.order) {
            EXPECT_EQ(ItemOrder(*list), c.order);
        }
        EXPECT_NEAR(ContentAlong(*list), c.content, 0.01);
        // A wrapping list hides everything but the current item once it has settled.
        if (c.wrap) {
            EXPECT_EQ(ShownItems(*list), c.current);
        }
        platform::Destroy(list->Owner());
    }
}

TEST_F(WrapScrollTest, ClampedListStopsAtBothEnds) {
    WrapScroll* list = MakeList({.wrap = false});
    touch.Down(ListCentre(*list));
    // Moving right from item0 would open a gap before the first item, so the offset is held at 0.
    touch.Move({20, 0}, 5);
    EXPECT_FLOAT_EQ(ContentAlong(*list), 0);
    touch.Up();
    engine.Frames(60);
    // Ten items of 300 make the content 3000 wide, so the lowest offset is 300 - 3000 = -2700,
    // which is also where item9 is in view.
    list->ScrollToIndex(9, true);
    EXPECT_FLOAT_EQ(ContentAlong(*list), -2700);
    touch.Down(ListCentre(*list));
    touch.Move({-20, 0}, 5);
    EXPECT_FLOAT_EQ(ContentAlong(*list), -2700) << "viewport width - content width";
    touch.Up();
    engine.Frames(60);
    EXPECT_EQ(Current(*list), "item9");
}

TEST_F(WrapScrollTest, DragStepsOutsideTheOwnRectangleAreIgnored) {
    WrapScroll* list = MakeList({});
    // From 100 left of the centre, 20 left per frame: at -120 and -140 the pointer is still over the list
    // (half width 150), from -160 on it is not.
    touch.Down(ListCentre(*list) + Vector2(-100, 0));
    touch.Move({-20, 0}, 5);
    // A step of 20 is over the threshold of 8, so the first one already counts. The two steps
    // inside the list add up to -40, and those outside change neither the content nor DragDelta.
    EXPECT_FLOAT_EQ(ContentAlong(*list), -40);
    EXPECT_FLOAT_EQ(list->DragDelta(), -40);
    touch.Up();
}

TEST_F(WrapScrollTest, OneDragEventMovesAtMostPartOfTheViewport) {
    const struct {
        const char* name;
        bool horizontal;
        float expected;
    } cases[] = {
        // Three steps of 0.4 × 300.
        {"horizontal", true, 3 * 120},
        // Three steps of 0.4 × 200, and a vertical drag stays within one viewport height of its start.
        {"vertical", false, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WrapScroll* list = MakeList({.horizontal = c.horizontal, .wrap = false});
        // Starting from the middle of the list keeps the end stops out of the result: the
        // horizontal offset is -1500 and has room for 360 either way.
        list->ScrollToIndex(5, true);
        const float start = ContentAlong(*list);
        const Vector2 forward = c.horizontal ? Vector2(1, 0) : Vector2(0, 1);
        // Near the forward edge, then out past the other edge (ignored) and back in one large step.
        touch.Down(ListCentre(*list) + forward * 90);
        // Every round ends where it began, 90 from the centre and so inside the half sizes of 150
        // and 100. Only the way back counts, cut from 500 to 0.4 of the viewport: 3 × 120 = 360
        // horizontally, and 3 × 80 = 240 vertically, which the limit of one viewport height
        // reduces to 200.
        for (int i = 0; i < 3; ++i) {
            touch.Move(forward * -500);
            touch.Move(forward * 500);
        }
        EXPECT_FLOAT_EQ(ContentAlong(*list) - start, c.expected);
        touch.Up();
        engine.Frames(60);
        platform::Destroy(list->Owner());
    }
}

TEST_F(WrapScrollTest, SidewaysDragsGoToTheEnclosingReceiver) {
    // The rows fit a comparison of the sideways part with the ratio times the part along the axis.
    // 20 against 5 × 2 is handed on, 10 against 5 × 5 is kept, and 10 against 1 × 5 is handed on.
    const struct {
        const char* name;
        float ratio;
        Vector2 step;
        bool handedOn;
        const char* current;  // after the release
    } cases[] = {
        {"across the axis", 5, {20, 2}, true, "item0"},
        {"along the axis", 5, {2, 20}, false, "item1"},  // a flick
        {"diagonal under the default ratio", 5, {10, 5}, false, "item0"},
        {"diagonal under ratio 1", 1, {10, 5}, true, "item0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A vertical list nested in a horizontal receiver.
        auto* outer = canvas->AddComponent<DragRecorder>();
        WrapScroll* list = MakeList({.horizontal = false});
        list->event_fallback = outer;
        list->fallback_ratio = c.ratio;
        touch.Down(ListCentre(*list));
        touch.Move(c.step, 4);
        if (c.handedOn) {
            EXPECT_EQ(outer->drags, 4);
            EXPECT_EQ(outer->moved, c.step * 4.0f);
            EXPECT_FLOAT_EQ(ContentAlong(*list), 0) << "the list did not move";
        } else {
            EXPECT_EQ(outer->drags, 0);
            // Each step is longer than the threshold of 8, so the first counts too: 4 × 20 = 80,
            // or 4 × 5 = 20 for the diagonal.
            EXPECT_FLOAT_EQ(ContentAlong(*list), c.step.y * 4);
        }
        touch.Up();
        // The press and every end-drag reach the receiver; the begin-drag does not.
        EXPECT_EQ(outer->inits, 1);
        EXPECT_EQ(outer->begins, 0);
        EXPECT_EQ(outer->ends, 1);
        engine.Frames(60);
        // The diagonal drag that the list kept settles back, because 20 units fall short of 0.3 ×
        // 200 = 60 and 5 per frame is 300 per second, below 400.
        EXPECT_EQ(Current(*list), c.current);
        platform::Destroy(list->Owner());
        // The receiver sits on the shared canvas and would otherwise pile up from row to row. It
        // goes after the list, which still refers to it.
        platform::Destroy(outer);
    }
}

// Durations of the settle: max(item count moved, 0.5) (at most half the list) × max(viewport / 400, 0.5)
// × baseSpeed × TimeDesendRatio, cut to the time a release faster than 500 would need.
TEST_F(WrapScrollTest, SettleDurationsFollowTheFormula) {
    // The release speed only ever shortens the settle. The 900 units to item3 take 0.1 s at 9000
    // per second, less than the 0.225 s of the formula, so the time is cut; at 2000 they would
    // take 0.45 s, so 0.225 s stands.
    const struct {
        const char* name;
        Vector2 size;
        int items;
        int index;
        float xSpeed;
        float ratio;
        double expected;
    } cases[] = {
        {"three items", {300, 200}, 10, 3, 0, 1, 3 * 0.75 * 0.1},
        {"at most half the list", {300, 200}, 10, 9, 0, 1, 5 * 0.75 * 0.1},
        {"the same item counts half", {300, 200}, 10, 0, 0, 1, 0.5 * 0.75 * 0.1},
        {"one item in a small viewport", {100, 200}, 1, 0, 0, 1, 0.5 * 0.5 * 0.1},
        {"a large viewport", {800, 200}, 4, 1, 0, 1, 1 * 2.0 * 0.1},
        {"the ratio scales it", {300, 200}, 10, 3, 0, 2, 2 * 3 * 0.75 * 0.1},
        {"a release of 500 or less changes nothing", {300, 200}, 10, 3, 500, 1, 3 * 0.75 * 0.1},
        {"a fast release shortens it", {300, 200}, 10, 3, 9000, 1, 900.0 / 9000},
        {"a slower fast release leaves it", {300, 200}, 10, 3, 2000, 1, 3 * 0.75 * 0.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WrapScroll* list = MakeList({.items = c.items, .size = c.size});
        // The ratio holds for one settle, so it has to be set before the request that should use
        // it.
        list->SetTimeDesendRatio(c.ratio);
        // The duration of 2 has no effect with Animate::None: the expected times come from the
        // formula alone.
        list->ScrollToIndex(c.index, false, Animate::None, 2, {}, {}, c.xSpeed, 0);
        EXPECT_TRUE(list->m_bScrollTweening);
        EXPECT_NEAR(SettleSeconds(*list), c.expected, 0.011);
        EXPECT_FLOAT_EQ(list->TimeDesendRatio(), 1) << "reset after the settle";
        EXPECT_FLOAT_EQ(ContentAlong(*list), -c.size.x * float(c.index));
        EXPECT_EQ(list->m_nCurIndex, c.index);
        EXPECT_EQ(list->m_vDescendingTarget, Vector2(-c.size.x * float(c.index), 0));
        platform::Destroy(list->Owner());
    }
}

TEST_F(WrapScrollTest, SettleEasesOut) {
    WrapScroll* list = MakeList({});
    list->ScrollToIndex(4, false);  // 4 × 0.75 × 0.1 = 0.3 s
    engine.Frames(1, 0.01);         // the tween starts
    engine.Frames(15, 0.01);
    // This matches a quadratic ease-out, where half the time gives 1 - 0.5 × 0.5 = 0.75 of the
    // way. A linear tween would be at -600 here.
    EXPECT_NEAR(ContentAlong(*list), -1200 * 0.75f, 1) << "halfway in time, three quarters of the way";
}

TEST_F(WrapScrollTest, InstantScrollTellsTheListenerThenFinishesBeforeMoving) {
    WrapScroll* list = MakeList({});
    std::vector<std::string> journal;
    // The listener receives the target's scene object as its first argument. It reads the list
    // during the call, so the journal holds the flag and the offset as they are in the middle of
    // the request.
    list->SetItemsChangeListener(HostFunction([&](std::span<const Value> args) {
        const auto* target = args.empty() ? nullptr : dynamic_cast<SceneObject*>(args[0].AsObject());
        journal.push_back("listener " + (target ? target->Name() : std::string("?")) +
                          (list->m_bScrollTweening ? " scrolling" : "") + " at " +
                          std::to_string(int(ContentAlong(*list))));
    }));
    // Items on the way are shown first; hiding them again is AfterScroll's work, done before the move.
    Item(*list, 2)->Owner()->AddComponent<ActivityProbe>()->action = [&](bool on) {
        journal.push_back(std::string(on ? "shown" : "hidden") + " at " +
                          std::to_string(int(ContentAlong(*list))));
    };
    // item2 lies between item0 and item3, so it is switched on for the passage and off again
    // although no frame runs. All three entries say 0 because the content jumps to -900 only after
    // them.
    list->ScrollToIndex(3, true);
    EXPECT_EQ(journal,
              (std::vector<std::string>{"shown at 0", "listener item3 scrolling at 0", "hidden at 0"}));
    EXPECT_FLOAT_EQ(ContentAlong(*list), -900);
    EXPECT_FALSE(list->m_bScrollTweening);
    EXPECT_EQ(Current(*list), "item3");
    EXPECT_EQ(ShownItems(*list), "item3");
}

TEST_F(WrapScrollTest, AnimatedHorizontalStylesCallBackInOrder) {
    // Golf runs in four steps of 0.7 s together, and its middle callback is due after the first
    // two, at 0.25 + 0.05 = 0.3 s. The linear styles take the whole duration and make that call
    // right at the start.
    const struct {
        const char* name;
        Animate type;
        double total;  // seconds, for duration 1
        double mid;    // seconds from the start to the middle callback
    } cases[] = {
        {"Golf", Animate::Golf, 0.25 + 0.05 + 0.25 + 0.15, 0.3},
        {"LinearLeft", Animate::LinearLeft, 1, 0.01},
        {"LinerRight", Animate::LinerRight, 1, 0.01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WrapScroll* list = MakeList({});
        std::vector<std::string> journal;
        auto token = std::make_shared<int>();
        list->SetItemsChangeListener(Recorder(journal, "changed"));
        // Stays negative if the middle callback never runs, which then fails the comparison with
        // the expected time.
        double midAt = -1;
        int frames = 0;
        // The counter is raised after a frame has returned, so the time noted here leaves out the
        // frame in which the callback runs.
        Function mid = HostFunction([&, token](std::span<const Value>) {
            journal.push_back("mid");
            midAt = frames * 0.01;
        });
        Function end = HostFunction([&, token](std::span<const Value>) {
            // AfterScroll ran first.
            journal.push_back(std::string("end") + (list->m_bScrollTweening ? " scrolling" : "") + " on " +
                              Current(*list));
        });
        // Both functions are moved in, which leaves the list holding the only copies; otherwise
        // the token's count could not fall to 1 while this scope is open.
        list->ScrollToIndex(3, false, c.type, 1, std::move(mid), std::move(end));
        // The listener has been told inside the request, before the first frame, and neither
        // callback has run yet.
        ASSERT_EQ(journal, std::vector<std::string>{"changed"});
        // The limit of 500 frames, 5 s, ends the loop should the flag never fall.
        while (list->m_bScrollTweening && frames < 500) {
            engine.Frames(1, 0.01);
            ++frames;
        }
        EXPECT_EQ(journal, (std::vector<std::string>{"changed", "mid", "end on item3"}));
        // The first frame starts the sequence, and each step that starts a tween adds a frame.
        EXPECT_NEAR((frames - 1) * 0.01, c.total, 0.035);
        EXPECT_NEAR(midAt, c.mid, 0.025);
        EXPECT_EQ(token.use_count(), 1) << "both callbacks are released after their call";
        // The expected offset is taken from the item's own position and not from the number 3, so
        // it holds wherever the item stands in the order.
        EXPECT_FLOAT_EQ(ContentAlong(*list), -Item(*list, list->m_nCurIndex)->AnchoredPosition().x);
        EXPECT_EQ(ShownItems(*list), "item3");
        platform::Destroy(list->Owner());
    }
}

TEST_F(WrapScrollTest, AnimatedStylesJumpOnAVerticalList) {
    for (Animate type : {Animate::Golf, Animate::LinearLeft, Animate::LinerRight}) {
        SCOPED_TRACE(int(type));
        WrapScroll* list = MakeList({.horizontal = false});
        std::vector<std::string> journal;
        auto token = std::make_shared<int>();
        // The functions are temporaries, so once the request is over only the local token may
        // remain.
        list->ScrollToIndex(4, false, type, 1, Recorder(journal, "mid", token),
                            Recorder(journal, "end", token));
        EXPECT_FALSE(list->m_bScrollTweening) << "settled at once";
        // Four items of 200 give +800, since a vertical list moves its content up.
        EXPECT_FLOAT_EQ(ContentAlong(*list), 800);
        EXPECT_EQ(Current(*list), "item4");
        // Gives a callback that was merely delayed the time to show itself.
        engine.Frames(10);
        EXPECT_TRUE(journal.empty()) << "neither callback is called";
        EXPECT_EQ(token.use_count(), 1) << "and both are released";
        platform::Destroy(list->Owner());
    }
}

TEST_F(WrapScrollTest, RequestsThatAreIgnored) {
    WrapScroll* list = MakeList({});
    std::vector<std::string> journal;
    list->SetItemsChangeListener(Recorder(journal, "changed"));

    list->ScrollToIndex(2, false, Animate(7));
    EXPECT_FALSE(list->m_bScrollTweening) << "an unknown style changes nothing";
    EXPECT_TRUE(journal.empty());

    list->ScrollToIndex(2);
    // The second request is dropped and not queued: the list comes to rest on item2 and the
    // listener hears of one change only.
    list->ScrollToIndex(5);  // while the first runs
    list->resortList();      // also ignored while scrolling
    EXPECT_EQ(journal.size(), 1u);
    SettleSeconds(*list);
    EXPECT_EQ(Current(*list), "item2");

    // An index out of range is pulled to the nearest end, so these two requests do scroll and are
    // reported to the listener.
    list->ScrollToIndex(42, true);
    EXPECT_EQ(Current(*list), "item9") << "clamped to the last item";
    list->ScrollToIndex(-3, true);
    EXPECT_EQ(Current(*list), "item0");

    list->ClearItems();
    list->ScrollToIndex(0);
    EXPECT_FALSE(list->m_bScrollTweening) << "an empty list leaves no flag set";
    // One call for item2 and one for each of the two clamped requests; the others add none.
    EXPECT_EQ(journal.size(), 3u);
}

TEST_F(WrapScrollTest, ItemsDestroyedBehindTheListsBack) {
    WrapScroll* list = MakeList({});
    // A listener that destroys the target: the request ends, and the next one is taken.
    list->SetItemsChangeListener(
        HostFunction([&](std::span<const Value> args) { platform::Destroy(args[0].AsObject()); }));
    // The target dies between the choice of the item and the move. The scrolling flag must fall
    // all the same, or the list would ignore every later request.
    list->ScrollToIndex(3);
    EXPECT_FALSE(list->m_bScrollTweening);
    list->SetItemsChangeListener({});
    list->ScrollToIndex(4, true);
    EXPECT_EQ(Current(*list), "item4");

    // A wrap that moves a destroyed item moves nothing.
    platform::Destroy(Item(*list, 9)->Owner());
    // Goes back to the front of the order, so that the drag to the right has to fetch items from
    // its end.
    list->ScrollToIndex(0, true);
    touch.Drag(ListCentre(*list), {5, 0}, 25);
    engine.Frames(60);
    EXPECT_FALSE(list->m_bScrollTweening);
    // The destroyed item wrapped round without moving the content, then item8 did (item3 is gone too).
    EXPECT_EQ(ItemOrder(*list), "item8,item0,item1,item2,item4,item5,item6,item7");
    // Destroyed items keep their slots as dead handles, so the list still counts ten while the
    // order names only the eight that are alive.
    EXPECT_EQ(list->m_listElts.size(), 10u);
}

TEST_F(WrapScrollTest, BeginDragIsIgnoredWhileScrolling) {
    WrapScroll* list = MakeList({});
    list->ScrollToIndex(5);
    // Scrolling over five items takes 5 × 0.75 × 0.1 = 0.375 s, so the press and the three moves
    // fall within it.
    touch.Down(ListCentre(*list));
    touch.Move({-20, 0}, 3);
    EXPECT_FALSE(list->HighLighting());
    touch.Up();
    SettleSeconds(*list);
    EXPECT_EQ(Current(*list), "item5");
}

TEST_F(WrapScrollTest, ItemIndexLookups) {
    WrapScroll* list = MakeList({});
    // Placed on the canvas and never inserted, so the list cannot find it.
    SceneObject* stranger = Corvix::test::MakeListItem(canvas, {}, "stranger");
    auto* strangerElement = stranger->GetComponent<UiElement>();
    EXPECT_EQ(list->EltIndex(strangerElement), -1);
    // With the flag set, a miss gives 0, which cannot be told from a hit on the first item.
    EXPECT_EQ(list->EltIndex(strangerElement, true), 0);
    EXPECT_EQ(list->EltIndex(Item(*list, 4)), 4);
    list->ScrollToIndex(6, true);
    EXPECT_EQ(list->EltIndex(nullptr), 6) << "no element means the current one";

    list->ScrollToItem("item2", true);
    EXPECT_EQ(Current(*list), "item2");
    list->ScrollToItem(Item(*list, 7), true);
    EXPECT_EQ(Current(*list), "item7");
    // Neither the unknown name nor the foreign element is found, and the request ends without
    // falling back to the first item.
    list->ScrollToItem("nobody", true);
    list->ScrollToItem(strangerElement, true);
    EXPECT_EQ(Current(*list), "item7");
}

TEST_F(WrapScrollTest, AddingInsertingAndRemovingItems) {
    const ListOptions o{.items = 3};
    WrapScroll* list = MakeList(o);
    list->ScrollToIndex(1, true);

    SceneObject* extra = Corvix::test::MakeListItem(canvas, o, "extra");
    auto* e = extra->GetComponent<UiElement>();
    // With three items the valid positions are 0 to 3, where 3 would append; 4 and -1 are refused.
    list->InsertItem(e, 4);
    list->InsertItem(e, -1);
    EXPECT_EQ(ItemOrder(*list), "item0,item1,item2") << "outside 0 ... count";
    list->InsertItem(e, 0);
    EXPECT_EQ(ItemOrder(*list), "extra,item0,item1,item2");
    EXPECT_EQ(extra->Parent(), list->content->Owner());
    // item1 is still the current element but now stands at 2, so the index and the element
    // disagree until the index is worked out again.
    EXPECT_EQ(list->m_nCurIndex, 1) << "not adjusted by an insertion";
    // Lays the items out by their order, 300 apart, and sizes the content to 4 × 300 = 1200.
    list->ArrangeItems();
    EXPECT_EQ(e->AnchoredPosition(), Vector2(0, 0));
    EXPECT_EQ(Item(*list, 3)->AnchoredPosition(), Vector2(900, 0));
    EXPECT_FLOAT_EQ(list->content->Size().x, 1200);

    // An index past the end and an unknown name remove nothing.
    list->RemoveItem(9);
    list->RemoveItem("nobody");
    EXPECT_EQ(ItemOrder(*list), "extra,item0,item1,item2");
    // Counting the old index of 1 down would give 0. The result is 1 because the index is found
    // again from the current item, which also mends the mismatch left by the insertion.
    list->RemoveItem(0);
    EXPECT_EQ(ItemOrder(*list), "item0,item1,item2");
    EXPECT_EQ(list->m_nCurIndex, 1) << "follows the current item";
    EXPECT_TRUE(extra->IsAlive()) << "neither destroyed";
    // This time an item in front of the current one goes, so item1 moves from 1 to 0 and item2
    // closes up to 300.
    list->RemoveItem("item0");
    EXPECT_EQ(list->m_nCurIndex, 0);
    EXPECT_EQ(Item(*list, 1)->AnchoredPosition(), Vector2(300, 0)) << "laid out again";
    list->RemoveItem(Item(*list, 1));
    EXPECT_EQ(ItemOrder(*list), "item1");
    // The list that remembers the original order has to shrink too, or a later resort could bring
    // removed items back.
    EXPECT_EQ(list->m_originalElmList.size(), 1u);
}

TEST_F(WrapScrollTest, ReservedItemsStayShown) {
    WrapScroll* list = MakeList({});
    list->ReserveItem("item5", true);
    // A name that is not in the list and a null element are ignored, so only item5 is reserved.
    list->ReserveItem("nobody", true);
    list->ReserveItem(static_cast<UiElement*>(nullptr), true);
    list->ScrollToIndex(2, true);
    EXPECT_EQ(ShownItems(*list), "item2,item5");

    list->ReserveItem("item2", false);
    EXPECT_EQ(ShownItems(*list), "item2,item5") << "the current item is not hidden";
    // While the list scrolls, lifting a reservation hides nothing at once. The item is hidden at
    // the end of the settle, when everything but the current and the reserved items goes.
    list->ScrollToIndex(7);
    list->ReserveItem("item5", false);
    EXPECT_TRUE(Item(*list, 5)->Owner()->IsActiveSelf()) << "not hidden while scrolling";
    SettleSeconds(*list);
    EXPECT_EQ(ShownItems(*list), "item7") << "no longer reserved";
    list->ReserveItem("item5", true);
    // With the list at rest the item is hidden straight away, with no scroll needed.
    list->ReserveItem("item5", false);
    EXPECT_EQ(ShownItems(*list), "item7");
}

TEST_F(WrapScrollTest, ResortRestoresTheOrderAroundTheCurrentItem) {
    WrapScroll* list = MakeList({});
    touch.Drag(ListCentre(*list), {5, 0}, 25);  // wraps item9 to the front
    engine.Frames(60);
    ASSERT_EQ(ItemOrder(*list), "item9,item0,item1,item2,item3,item4,item5,item6,item7,item8");
    // item9 returns from index 0 to 9, and the content jumps from 0 to -2700 with it, so the view
    // goes on showing the same item.
    list->resortList();
    EXPECT_EQ(ItemOrder(*list), "item0,item1,item2,item3,item4,item5,item6,item7,item8,item9");
    EXPECT_EQ(list->m_nCurIndex, 9);
    EXPECT_FLOAT_EQ(ContentAlong(*list), -2700) << "the current item stays at the origin";

    WrapScroll* vertical = MakeList({.horizontal = false, .name = "Vertical"});
    vertical->ScrollToIndex(3, true);
    vertical->resortList();
    // The order had not changed, so the offset stays at 3 × 200, positive for a vertical list.
    EXPECT_FLOAT_EQ(ContentAlong(*vertical), 600);
}

TEST_F(WrapScrollTest, ClearingAndResetting) {
    const struct {
        const char* name;
        bool destroy;
    } cases[] = {{"keep", false}, {"destroy", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WrapScroll* list = MakeList({});
        list->ReserveItem("item4", true);
        list->ScrollToIndex(3, true);
        // Handles copied before the list lets go of its own; they show afterwards whether the
        // items are still alive.
        std::vector<platform::Handle<UiElement>> items = list->m_listElts;
        list->ClearItems(c.destroy);
        EXPECT_TRUE(list->m_listElts.empty());
        EXPECT_TRUE(list->m_originalElmList.empty());
        EXPECT_EQ(list->reservedElts.size(), 1u) << "reservations are kept";
        EXPECT_FALSE(list->m_curElt);
        EXPECT_EQ(list->m_nCurIndex, 0);
        EXPECT_FLOAT_EQ(ContentAlong(*list), 0);
        // A handle to a destroyed object tests false, so the items must survive exactly when
        // destruction was not asked for.
        for (const auto& item : items) EXPECT_EQ(bool(item), !c.destroy);
        platform::Destroy(list->Owner());
    }
}

TEST_F(WrapScrollTest, DestructionReleasesTheListenerAndEndsAnimations) {
    WrapScroll* list = MakeList({});
    std::vector<std::string> journal;
    auto token = std::make_shared<int>();
    list->SetItemsChangeListener(Recorder(journal, "changed", token));
    list->ScrollToIndex(4, false, Animate::Golf, 1, Recorder(journal, "mid", token),
                        Recorder(journal, "end", token));
    // Stops 0.1 s into the sequence, well before the middle callback is due at 0.3 s, so both
    // callbacks are still pending.
    engine.Frames(10, 0.01);
    platform::Destroy(list);
    // The listener and the two uncalled callbacks have all been released, which leaves the local
    // token.
    EXPECT_EQ(token.use_count(), 1);
    // One more second is longer than the whole 0.7 s sequence, so a callback that had survived
    // would show up in the journal.
    engine.Frames(100, 0.01);  // the running sequence finds the list gone
    EXPECT_EQ(journal, std::vector<std::string>{"changed"});
}

}  // namespace
