#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/widgets/scroll/page_view.h"
#include "platform/core/scene_object.h"
#include "platform/ui/ui.h"
#include "tests/host/widgets/scroll/paged_fixture.h"
#include "tests/support/touch_script.h"

namespace pagedtest {
namespace {

using platform::Handle;
using platform::SceneObject;
using platform::Vector2;
using platform::ui::UiElement;
using Axis = PageView::WrapScrollType;

// Every page is as large as the view, so the current page covers it.
constexpr Vector2 kPage{300, 200};

struct ViewOptions {
    bool horizontal = true;
    bool wrap = false;
    int pages = 5;
};

class PageViewTest : public PagedTest {
protected:
    // A view at the screen centre holding pages "page0", "page1", ... as a template gives them, settled on
    // its first page, with its listener recording into `calls`.
    PageView* MakeView(const ViewOptions& o) {
        SceneObject* view = stage.Box("Pages", kPage);
        SceneObject* content = SceneObject::Create("Content", view);
        platform::ui::EnsureElement(content);
        std::vector<Handle<UiElement>> pages;
        for (int i = 0; i < o.pages; ++i)
            pages.emplace_back(
                stage.Box("page" + std::to_string(i), kPage, {}, content)->GetComponent<UiElement>());
        PageView* v = AddConfigured<PageView>(view, [&](PageView& p) {
            p.content = content->GetComponent<UiElement>();
            p.viewport = view->GetComponent<UiElement>();
            p.scrollType = o.horizontal ? Axis::Horizontal : Axis::Vertival;
            p.enableWrap = o.wrap;
            p.m_listElts = pages;
        });
        EXPECT_GE(RunUntil([v] { return !v->isScrolling; }), 0);
        v->SetItemsChangeListener(calls.Recorder("changed"));
        return v;
    }
    static Vector2 ContentAt(const PageView& v) { return v.content->AnchoredPosition(); }
    static std::string Order(const PageView& v) {
        std::string out;
        for (const auto& page : v.m_listElts) out += (out.empty() ? "" : ",") + page->Owner()->Name();
        return out;
    }
    static std::string Current(const PageView& v) {
        return v.m_listElts.at(std::size_t(v.m_nCurIndex))->Owner()->Name();
    }
};

TEST_F(PageViewTest, CreationPinsAndLaysOutThePages) {
    PageView* v = MakeView({.pages = 3});
    EXPECT_EQ(v->m_rectViewPort, kPage);
    EXPECT_EQ(v->PageCount(), 3);
    EXPECT_EQ(v->m_oriItemOrder, v->m_listElts);
    for (int i = 0; i < 3; ++i) {
        const UiElement* page = v->m_listElts[std::size_t(i)].Get();
        EXPECT_EQ(page->Pivot(), Vector2(0, 1));
        EXPECT_EQ(page->AnchorMin(), Vector2(0, 1));
        EXPECT_EQ(page->AnchoredPosition(), Vector2(300.0f * float(i), 0));
    }
    EXPECT_EQ(v->content->Size().x, 900);
    EXPECT_EQ(ContentAt(*v), Vector2(0, 0));
    EXPECT_FALSE(v->Scrolling());
    EXPECT_EQ(v->PageIndex(), 0);
}

// Releases after a drag from the view's centre on page 0 of five, each frame moving the finger by `step`
// (more than the drag threshold, so the content follows every step), then a standing release. The speed is
// measured over the last four drag events and the release: for a step s at 60 frames per second that is 4 s /
// (5 / 60) = 48 s per second.
TEST_F(PageViewTest, ReleaseFlicksToTheNeighbourOrSnapsToTheNearestPage) {
    const struct {
        const char* name;
        bool horizontal;
        Vector2 step;
        int frames;
        double frameSeconds;
        const char* page;  // current after settling
    } cases[] = {
        {"960 units per second is no flick: back to the nearest", true, {-20, 0}, 6, 1.0 / 60, "page0"},
        {"1008 units per second flicks on", true, {-21, 0}, 6, 1.0 / 60, "page1"},
        {"a slow drag past half a page snaps on", true, {-9, 0}, 20, 1.0 / 60, "page1"},
        // 550 units in two quarter-second frames: 1100 per second, but over half a second: no speed.
        {"samples over half a second measure no speed", true, {-275, 0}, 2, 0.25, "page2"},
        {"a flick towards no page snaps to the nearest", true, {21, 0}, 6, 1.0 / 60, "page0"},
        {"vertical: a flick up flicks on", false, {0, 21}, 6, 1.0 / 60, "page1"},
        {"vertical: a flick down towards no page snaps", false, {0, -21}, 6, 1.0 / 60, "page0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageView* v = MakeView({.horizontal = c.horizontal});
        Corvix::test::TouchScript finger(engine, 0, c.frameSeconds);
        finger.Down(stage.At());
        finger.Move(c.step, c.frames);
        EXPECT_TRUE(v->Scrolling());
        EXPECT_EQ(ContentAt(*v), c.step * float(c.frames));  // the content follows the finger
        finger.Up();
        EXPECT_EQ(calls.Text(), std::string("changed(") + c.page + ")");  // told as the animation starts
        const double seconds = RunUntil([v] { return !v->Scrolling(); });
        EXPECT_NEAR(seconds, PageView::fAutoScrollTime, 0.011);
        EXPECT_EQ(Current(*v), c.page);
        const Vector2 page = v->m_listElts[std::size_t(v->m_nCurIndex)]->AnchoredPosition();
        EXPECT_EQ(ContentAt(*v), page * -1.0f);
        calls.Clear();
        platform::Destroy(v->Owner());
    }
}

// Three pages that wrap: dragging past either end brings the page at the far end round, and the page
// that was current stays current while the drag lasts.
TEST_F(PageViewTest, WrappingDragsBringThePageAtTheFarEndRound) {
    const struct {
        const char* name;
        Vector2 step;
        int frames;
        const char* order;    // during the drag, after it wrapped
        float content;        // during the drag
        const char* settled;  // current page after the release
        int pageIndex;        // its place in the order given
    } cases[] = {
        // The first step takes the content past 0: page2 comes round to the front.
        {"a flick right wraps and goes back one page",
         {21, 0},
         6,
         "page2,page0,page1",
         126 - 300,
         "page2",
         2},
        // Past the last page (x < 300 - 900) page0 goes round to the end; the release snaps to the nearest.
        {"a slow drag left past the end wraps", {-9, 0}, 72, "page1,page2,page0", -648 + 300, "page2", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageView* v = MakeView({.wrap = true, .pages = 3});
        touch.Down(stage.At());
        touch.Move(c.step, c.frames);
        EXPECT_EQ(Order(*v), c.order);
        EXPECT_EQ(ContentAt(*v).x, c.content);
        EXPECT_EQ(Current(*v), "page0");
        EXPECT_EQ(v->m_oriItemOrder[0]->Owner()->Name(), "page0");  // the order given stays
        touch.Up();
        RunUntil([v] { return !v->Scrolling(); });
        EXPECT_EQ(Current(*v), c.settled);
        EXPECT_EQ(v->PageIndex(), c.pageIndex);
        EXPECT_EQ(ContentAt(*v).x, -v->m_listElts[std::size_t(v->m_nCurIndex)]->AnchoredPosition().x);
        calls.Clear();
        platform::Destroy(v->Owner());
    }
}

TEST_F(PageViewTest, RequestsCountInTheOrderGivenAndRunForTheirDuration) {
    PageView* v = MakeView({.wrap = true});
    touch.Down(stage.At());
    touch.Move({21, 0}, 6);
    touch.Up();
    RunUntil([v] { return !v->Scrolling(); });
    ASSERT_EQ(Order(*v), "page4,page0,page1,page2,page3");
    ASSERT_EQ(v->PageIndex(), 4);
    calls.Clear();

    v->ScrollToIndex(1, 0.5f);
    EXPECT_EQ(calls.Text(), "changed(page1)");
    EXPECT_EQ(v->m_nCurIndex, 2);
    EXPECT_EQ(v->PageIndex(), 1);
    EXPECT_TRUE(v->Scrolling());
    // A request made between frames starts moving in the frame after the next.
    EXPECT_NEAR(RunUntil([v] { return !v->Scrolling(); }), 0.51, 0.011);
    EXPECT_EQ(ContentAt(*v), Vector2(-600, 0));

    for (int outside : {-1, 5}) {
        v->ScrollToIndex(outside);
        EXPECT_FALSE(v->Scrolling()) << outside;
    }
    EXPECT_EQ(calls.Text(), "changed(page1)");

    // A drag takes over from a running animation.
    v->ScrollToIndex(3, 1.0f);
    engine.Frames(20, 0.01);
    touch.Down(stage.At());
    const float x = ContentAt(*v).x;
    touch.Move({0, 10}, 5);  // across the axis: the content stays put
    EXPECT_FALSE(v->_scrollTween);
    EXPECT_TRUE(v->Scrolling());
    EXPECT_EQ(ContentAt(*v).x, x);
    touch.Up();
}

TEST_F(PageViewTest, ClearingForgetsThePagesAndDragsGoNowhere) {
    PageView* v = MakeView({.wrap = true, .pages = 3});
    v->viewport->SetSizeDelta({320, 200});
    const Handle<SceneObject> page = v->m_listElts[1]->Owner();
    v->ClearItems();
    EXPECT_FALSE(page);
    EXPECT_EQ(v->PageCount(), 0);
    EXPECT_TRUE(v->m_oriItemOrder.empty());
    EXPECT_EQ(ContentAt(*v), Vector2(0, 0));
    EXPECT_EQ(v->content->Size().x, 320);
    EXPECT_EQ(v->PageIndex(), 0);

    // The view's own graphic still takes the drag; with nothing to wrap or snap to the scroll just ends.
    touch.Down(stage.At());
    touch.Move({21, 0}, 6);
    touch.Up();
    EXPECT_FALSE(v->Scrolling());
    EXPECT_EQ(calls.Text(), "");

    // Pages added later are pinned and laid out on request.
    SceneObject* added = stage.Box("added", kPage);
    v->AddListItem(added->GetComponent<UiElement>());
    v->AddListItem(stage.Box("second", kPage)->GetComponent<UiElement>());
    v->ArrageItems();
    EXPECT_EQ(added->Parent(), v->content->Owner());
    EXPECT_EQ(added->GetComponent<UiElement>()->Pivot(), Vector2(0, 1));
    EXPECT_EQ(v->m_listElts[1]->AnchoredPosition(), Vector2(300, 0));
    EXPECT_EQ(v->m_oriItemOrder.size(), 2u);
}

TEST_F(PageViewTest, DragsAreIgnoredWithoutEnableDrag) {
    PageView* v = MakeView({});
    v->enableDrag = false;
    touch.Down(stage.At());
    touch.Move({-21, 0}, 6);
    EXPECT_FALSE(v->Scrolling());
    touch.Up();
    EXPECT_EQ(ContentAt(*v), Vector2(0, 0));
    EXPECT_EQ(calls.Text(), "");
}

}  // namespace
}  // namespace pagedtest
