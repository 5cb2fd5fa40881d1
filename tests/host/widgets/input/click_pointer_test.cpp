/*
 * Tests how a press on a list item becomes either one click or a scroll of the list, and how a
 * plain click component decides the same without a list. Pointer handlers only record what
 * happened, and a per-frame step settles it, so the tests inject input, step frames and then read
 * counters fed by click listeners. Travel from the press point decides: inside half the item's
 * size the press stays a click, beyond it the drag is handed to the list. Further tests cover
 * lists that are absent or already dragged, the other mouse buttons, the scroll logger and
 * listener lifetime.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/widgets/input/input.h"
#include "host/widgets/scroll/scroll.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"
#include "tests/support/widgets/scroll_list.h"

namespace {

using Corvix::test::ContentAlong;
using Corvix::test::ListCentre;
using platform::InputInjector;
using platform::SceneObject;
using platform::Vector2;
using platform::ui::PointerData;
using platform::ui::UiElement;

// Counts drags handed to it, standing in for a list that takes a plain click component's drags.
class DragCounter : public DragInterface {
public:
    int begins = 0;
    void OnBeginDrag(PointerData&) override { ++begins; }
};

class ClickPointerTest : public Corvix::test::ScrollListTest {
protected:
    // A horizontal list of items carrying click components, each counting its clicks.
    WrapScroll* MakeClickList() {
        WrapScroll* list = MakeList({.clickItems = true});
        // Listeners index into this vector, so it is sized to the list before they are added.
        // Assigning also zeroes the counts when a test builds one list per row.
        clicks.assign(list->m_listElts.size(), 0);
        for (std::size_t i = 0; i < clicks.size(); ++i)
            Pointer(*list, int(i))->onClick.AddListener([this, i] { ++clicks[i]; });
        return list;
    }
    static ClickPointer* Pointer(const WrapScroll& list, int i) {
        return list.m_listElts[std::size_t(i)]->Owner()->GetComponent<ClickPointer>();
    }
    std::string Current(const WrapScroll& list) {
        // There may be no current element, which is reported as a name so that a comparison still
        // prints something readable.
        return list.m_curElt ? list.m_curElt->Owner()->Name() : "none";
    }

    // A 200 × 100 plain click component at the screen centre, under `parent`.
    ClickPointerRaw* MakeRaw(SceneObject* parent) {
        SceneObject* button = SceneObject::Create("button", parent);
        platform::ui::EnsureElement(button)->SetSizeDelta({200, 100});
        button->AddComponent<platform::ui::Image>();
        auto* raw = button->AddComponent<ClickPointerRaw>();
        raw->onClick.AddListener([this] { ++rawClicks; });
        engine.Frames(1);
        return raw;
    }
    static Vector2 CentreOf(const ClickPointerRaw& raw) {
        const platform::Vector3 p = raw.Owner()->GetComponent<UiElement>()->WorldPosition();
        return {p.x, p.y};
    }
    // The button is held across one frame and released in the next, so the component sees the
    // press and the release in separate steps.
    void MouseClick(Vector2 at, int button) {
        InputInjector::MouseMove(at);
        InputInjector::MouseButton(button, true);
        engine.Frames(1);
        InputInjector::MouseButton(button, false);
        engine.Frames(1);
    }

    std::vector<int> clicks;
    int rawClicks = 0;
};

TEST_F(ClickPointerTest, TapClicksOnceWhenTheFrameSettlesIt) {
    WrapScroll* list = MakeClickList();
    ClickPointer* item = Pointer(*list, 0);

    // Handlers only record; the per-frame step settles, once every pointer event of the frame is in.
    PointerData data;
    // Equal positions mean no travel, so this press can only settle as a click.
    data.position = data.pressPosition = ListCentre(*list);
    item->OnPointerDown(data);
    item->OnPointerUp(data);
    EXPECT_EQ(clicks[0], 0);
    // The release is stored as a state and waits for the per-frame step; no listener has run yet.
    EXPECT_EQ(item->m_dragState, ClickPointer::DRAG_STATE::End);
    engine.Frames(1);
    EXPECT_EQ(clicks[0], 1);
    EXPECT_FALSE(item->pressed);

    // The touch helper steps frames itself, which is why the count has already risen without a
    // call to Frames.
    touch.Down(ListCentre(*list));
    touch.Up();
    EXPECT_EQ(clicks[0], 2) << "the frame of the release settles it";
    engine.Frames(30);
    EXPECT_EQ(clicks[0], 2) << "one click per press";
    // The list was handed an end-drag with no speed and ignored it: it never moved.
    EXPECT_FALSE(list->HighLighting());
    EXPECT_FALSE(list->m_bScrollTweening);
    EXPECT_EQ(Current(*list), "item0");
    EXPECT_FLOAT_EQ(ContentAlong(*list), 0);
}

// Items are 300 wide, so the slide area reaches 150 either side of the press point. Presses start 100
// right of the centre, so a scroll to the left stays over the list, which takes no steps from outside it.
TEST_F(ClickPointerTest, MovingPastHalfTheItemTurnsTheClickIntoAScroll) {
    // Total travel is step times frames: 14 x 10 = 140 stays under 150 and clicks, while 20 x 12 =
    // 240 passes it and moves the list on by one item.
    const struct {
        const char* name;
        Vector2 step;
        int frames;
        bool clicks;
        const char* current;  // after the release settled
    } cases[] = {
        {"10 % of the width", {3, 0}, 10, true, "item0"},
        {"just inside half the width", {-14, 0}, 10, true, "item0"},
        {"past half the width", {-20, 0}, 12, false, "item1"},
        // Across a horizontal list past half the height: a scroll, but nothing along the axis to move.
        {"past half the height", {0, 15}, 8, false, "item0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WrapScroll* list = MakeClickList();
        touch.Down(ListCentre(*list) + Vector2(100, 0));
        touch.Move(c.step, c.frames);
        // The list is highlighted only once the drag has been handed to it, so this shows the
        // decision while the finger is still down.
        EXPECT_EQ(list->HighLighting(), !c.clicks);
        if (c.clicks) {
            EXPECT_FLOAT_EQ(ContentAlong(*list), 0) << "the list saw none of it";
        }
        touch.Up();
        // Enough frames for a released list to come to rest on an item before the current one is
        // read.
        engine.Frames(60);
        EXPECT_EQ(clicks[0], c.clicks ? 1 : 0);
        EXPECT_EQ(Current(*list), c.current);
        EXPECT_FALSE(list->HighLighting());
        // The next row builds its own list at the same place, so this one must be gone before the
        // touch goes down again.
        platform::Destroy(list->Owner());
    }
}

TEST_F(ClickPointerTest, FirstScrollStepStartsBeyondTheSlideArea) {
    WrapScroll* list = MakeClickList();
    touch.Down(ListCentre(*list) + Vector2(100, 0));
    // Seven steps reach 140, still inside the slide area, so the list has not moved.
    touch.Move({-20, 0}, 7);
    EXPECT_FLOAT_EQ(ContentAlong(*list), 0);
    // At 160 from the press: 10 beyond the area of 150, plus 30 % of it.
    touch.Move({-20, 0});
    // The first step handed over is the excess, 160 - 150 = 10, plus 0.3 x 150 = 45, so the
    // content jumps by 55 instead of the full 160.
    EXPECT_FLOAT_EQ(ContentAlong(*list), -(10 + 45));
    touch.Move({-20, 0});
    EXPECT_FLOAT_EQ(ContentAlong(*list), -(10 + 45) - 20) << "then the raw steps";
    touch.Up();
}

TEST_F(ClickPointerTest, BlockedMovesAndMissingListsLeaveEveryReleaseAClick) {
    const struct {
        const char* name;
        bool block;
        bool dropList;
    } cases[] = {{"blockmove", true, false}, {"no list", false, true}, {"list destroyed", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WrapScroll* list = MakeClickList();
        ClickPointer* item = Pointer(*list, 0);
        item->blockmove = c.block;
        if (c.dropList) item->SetWrapScroll(nullptr);
        // The row with both flags false points the item at a second list and destroys that,
        // leaving the item with a reference to a dead object.
        if (!c.block && !c.dropList) {
            WrapScroll* elsewhere = MakeList({.items = 1, .at = {0, 400}, .name = "Other"});
            item->SetWrapScroll(elsewhere);
            platform::Destroy(elsewhere->Owner());
        }
        touch.Down(ListCentre(*list));
        // The finger travels 200, which would be a scroll for an item with a living list and free
        // movement.
        touch.Move({-20, 0}, 10);
        EXPECT_FALSE(list->HighLighting());
        touch.Up();
        engine.Frames(5);
        EXPECT_EQ(clicks[0], 1);
        EXPECT_FLOAT_EQ(ContentAlong(*list), 0);
        platform::Destroy(list->Owner());
    }
}

TEST_F(ClickPointerTest, APressWhileTheListIsDraggedIsAScroll) {
    WrapScroll* list = MakeClickList();
    PointerData other;
    list->OnBeginDrag(other);  // another element holds the list's drag
    ASSERT_TRUE(list->HighLighting());
    touch.Down(ListCentre(*list));
    touch.Up();
    EXPECT_EQ(clicks[0], 0);
    // The press counts as dealt with although no listener ran, so it cannot turn into a click
    // later.
    EXPECT_TRUE(Pointer(*list, 0)->invoked);
    EXPECT_FALSE(list->HighLighting()) << "the press ended the list's drag";
}

TEST_F(ClickPointerTest, OnlyThePrimaryButtonClicks) {
    WrapScroll* list = MakeClickList();
    ClickPointerRaw* raw = MakeRaw(canvas);
    // Moved well above the centre so that a click on the list item does not land on this button as
    // well.
    raw->Owner()->GetComponent<UiElement>()->SetAnchoredPosition({0, 500});
    const struct {
        const char* name;
        int button;
        int clicks;
    } cases[] = {{"left", 0, 1}, {"right", 1, 0}, {"middle", 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both counters restart for each button, so a click from the left-button row cannot hide
        // in the later ones.
        clicks[0] = 0;
        rawClicks = 0;
        MouseClick(ListCentre(*list), c.button);
        MouseClick(CentreOf(*raw), c.button);
        engine.Frames(1);
        EXPECT_EQ(clicks[0], c.clicks);
        EXPECT_EQ(rawClicks, c.clicks);
    }
}

TEST_F(ClickPointerTest, PlainClickComponent) {
    const struct {
        const char* name;
        bool underReceiver;  // a drag receiver above takes the drag, so the press ends when it begins
        Vector2 step;        // one move, in one frame; the touch lifts where it ends
        int clicks;
    } cases[] = {
        {"tap", false, {}, 1},
        // Half extents of 100 × 50.
        {"released inside the central area", false, {60, 0}, 1},
        {"released outside it", false, {120, 0}, 0},
        // A still-moving touch clicks when it has moved at most `restrict` (10).
        {"drag taken at 9", true, {9, 0}, 1},
        {"drag taken at 12", true, {12, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject* parent = SceneObject::Create("parent", canvas);
        platform::ui::EnsureElement(parent);
        // The receiver sits on the parent, so it gets a drag only if the event passes up from the
        // button.
        auto* receiver = c.underReceiver ? parent->AddComponent<DragCounter>() : nullptr;
        ClickPointerRaw* raw = MakeRaw(parent);
        rawClicks = 0;
        touch.Down(CentreOf(*raw));
        // A tap sends no move at all, not even one of zero length.
        if (!(c.step == Vector2())) touch.Move(c.step);
        if (receiver) {
            EXPECT_EQ(receiver->begins, 1);
        }
        // With a receiver the travel decides, 9 against a limit of 10; without one the end point
        // does, so 60 still clicks within the half width of 100.
        touch.Up();
        EXPECT_EQ(rawClicks, c.clicks);
        platform::Destroy(parent);
    }
}

TEST_F(ClickPointerTest, RectScrollLoggerIsInstalledOncePerProcess) {
    // The flag is static and outlives a test, so it is cleared here to make the result independent
    // of which tests ran before.
    ClickPointerRaw::changefuncregistered = false;
    const auto makeView = [this](const char* name) {
        SceneObject* object = SceneObject::Create(name, canvas);
        platform::ui::EnsureElement(object)->SetSizeDelta({100, 100});
        auto* view = object->AddComponent<platform::ui::ScrollView>();
        view->content = platform::ui::EnsureElement(SceneObject::Create("content", object));
        // Content 400 wide in a view of 100 leaves 300 to scroll, so setting the normalized
        // position makes a real change.
        view->content->SetSizeDelta({400, 100});
        view->vertical = false;
        return view;
    };
    platform::ui::ScrollView* first = makeView("first");
    platform::ui::ScrollView* second = makeView("second");
    WrapScroll* list = MakeClickList();
    Pointer(*list, 0)->SetRectScroll(first);
    // The second view is still stored on its item, although the logger is already registered.
    Pointer(*list, 1)->SetRectScroll(second);
    EXPECT_TRUE(ClickPointerRaw::changefuncregistered);
    EXPECT_EQ(Pointer(*list, 1)->rscroll.Get(), second);
    // Any scroll events from the first layout pass go by before the log is cleared, so only the
    // two moves below are counted.
    engine.Frames(2);
    log.Clear();
    first->SetHorizontalNormalizedPosition(1);
    second->SetHorizontalNormalizedPosition(1);
    engine.Frames(2);
    // Both views moved, yet one message appears: only one of them carries the logger.
    EXPECT_EQ(log.Count(platform::LogType::Warning, "pointer scrolled "), 1);
    EXPECT_EQ(log.Count(platform::LogType::Warning, "pointer scrolled (1.00, "), 1);
}

TEST_F(ClickPointerTest, DestructionDropsTheClickListeners) {
    ClickPointerRaw* raw = MakeRaw(canvas);
    auto token = std::make_shared<int>();
    raw->onClick.AddListener([token] {});
    // The listener holds a second reference to the token. Only the component is destroyed, not its
    // object, and a count of 1 shows that the listener went with it.
    platform::Destroy(raw);
    EXPECT_EQ(token.use_count(), 1);
}

}  // namespace
