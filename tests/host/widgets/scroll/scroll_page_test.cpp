#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/widgets/scroll/scroll_page.h"
#include "platform/core/scene_object.h"
#include "platform/ui/ui.h"
#include "tests/host/widgets/scroll/paged_fixture.h"

namespace pagedtest {
namespace {

using platform::SceneObject;
using platform::Vector2;
using platform::ui::ScrollView;
using platform::ui::UiElement;
using Movement = ScrollPage::Movement;

constexpr Vector2 kView{300, 200};

class ScrollPageTest : public PagedTest {
protected:
    // A scroll view of kView at the screen centre (with `withView`) and a ScrollPage beside it. Its content
    // holds `pages` pages of the view's size, side by side from the left edge (horizontal) or stacked up
    // from the bottom edge (vertical), so normalized position 0 shows the first page.
    ScrollPage* MakePager(int pages, Movement movement = Movement::Horizontal, bool withView = true) {
        const bool vertical = movement == Movement::Vertical;
        SceneObject* o = stage.Box("Pager", kView);
        UiElement* content = platform::ui::EnsureElement(SceneObject::Create("Content", o));
        const Vector2 edge = vertical ? Vector2(0.5f, 0) : Vector2(0, 0.5f);
        content->SetAnchorMin(edge);
        content->SetAnchorMax(edge);
        content->SetPivot(edge);
        const Vector2 along = vertical ? Vector2(0, kView.y) : Vector2(kView.x, 0);
        content->SetSizeDelta(kView + along * float(pages - 1));
        for (int i = 0; i < pages; ++i)
            stage.Box("page" + std::to_string(i), kView, along * (float(i) - float(pages - 1) / 2),
                      content->Owner());
        o->SetActive(false);
        if (withView) {
            auto* view = o->AddComponent<ScrollView>();
            view->content = content;
            view->horizontal = !vertical;
            view->vertical = vertical;
        }
        auto* pager = o->AddComponent<ScrollPage>();
        pager->moveMent = movement;
        pager->OnPageChanged = calls.Recorder("changed");
        o->SetActive(true);
        return pager;
    }
    static float Position(const ScrollPage& p) {
        ScrollView& view = *p.scrollRect;
        return p.moveMent == Movement::Vertical ? view.VerticalNormalizedPosition()
                                                : view.HorizontalNormalizedPosition();
    }
};

// Four pages at 0, 1/3, 2/3 and 1, released from page 1 after a drag of `frames` steps at 60 frames per
// second. The view's release velocity predicts where its inertia would carry it; more than half a page
// (1/6) past page 1 picks the neighbour in the direction of travel.
TEST_F(ScrollPageTest, ReleaseGlidesToTheNearestOrPredictedPage) {
    const struct {
        const char* name;
        Movement movement;
        Vector2 step;
        int frames;
        int page;  // chosen, and glided to
    } cases[] = {
        {"a quick drag left predicts the next page", Movement::Horizontal, {-20, 0}, 6, 2},
        {"a quick drag right predicts the previous page", Movement::Horizontal, {20, 0}, 6, 0},
        {"a slow short drag stays", Movement::Horizontal, {-2, 0}, 20, 1},
        {"a slow long drag ends nearest the next page", Movement::Horizontal, {-4, 0}, 80, 2},
        // Content moving up shows lower pages: the normalized position falls.
        {"vertical: a quick drag up predicts the page below", Movement::Vertical, {0, 20}, 6, 0},
        {"vertical: a quick drag down predicts the page above", Movement::Vertical, {0, -20}, 6, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollPage* p = MakePager(4, c.movement);
        EXPECT_EQ(p->LocatePage(1), 1);
        engine.Frames(1);
        ASSERT_EQ(p->pages, (std::vector<float>{0, 1.0f / 3, 2.0f / 3, 1}));
        ASSERT_NEAR(Position(*p), 1.0f / 3, 1e-5);

        touch.Down(stage.At());
        touch.Move(c.step, c.frames);
        EXPECT_TRUE(p->isDrag);
        touch.Up();
        EXPECT_FALSE(p->isDrag);
        EXPECT_EQ(p->currentPageIndex, c.page);
        EXPECT_EQ(p->targetNormalizedPosition, p->pages[std::size_t(c.page)]);
        EXPECT_EQ(p->scrollRect->Velocity(), Vector2());  // the fixed steps glide, not the view's inertia
        EXPECT_EQ(calls.Text(), c.page == 1 ? "" : "changed(4," + std::to_string(c.page) + ")");
        engine.Frames(180);
        EXPECT_NEAR(Position(*p), p->pages[std::size_t(c.page)], 1e-3);
        calls.Clear();
        platform::Destroy(p->Owner());
    }
}

TEST_F(ScrollPageTest, RequestsClampToThePagesAndStayQuiet) {
    ScrollPage* p = MakePager(4);
    engine.Frames(3);  // a fixed step counts the pages
    ASSERT_EQ(p->pages.size(), 4u);

    const struct {
        const char* name;
        int (*request)(ScrollPage&);
        int page;
    } cases[] = {
        {"next", [](ScrollPage& s) { return s.MoveNext(); }, 1},
        {"next again", [](ScrollPage& s) { return s.MoveNext(); }, 2},
        {"locate past the end", [](ScrollPage& s) { return s.LocatePage(9); }, 3},
        {"next at the end", [](ScrollPage& s) { return s.MoveNext(); }, 3},
        {"previous", [](ScrollPage& s) { return s.MovePrevious(); }, 2},
        {"locate before the start", [](ScrollPage& s) { return s.LocatePage(-4); }, 0},
        {"previous at the start", [](ScrollPage& s) { return s.MovePrevious(); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.request(*p), c.page);
        EXPECT_EQ(p->currentPageIndex, c.page);
        EXPECT_EQ(p->targetNormalizedPosition, p->pages[std::size_t(c.page)]);
    }
    EXPECT_EQ(calls.Text(), "");

    // LocatePage jumps at the end of the frame; the others glide.
    p->LocatePage(2);
    EXPECT_NEAR(Position(*p), 0, 1e-5);
    engine.Frames(1);
    EXPECT_NEAR(Position(*p), 2.0f / 3, 1e-5);
    p->MoveNext();
    engine.Frames(3);
    const float gliding = Position(*p);
    EXPECT_GT(gliding, 2.0f / 3 + 1e-3);
    EXPECT_LT(gliding, 0.9f);
    engine.Frames(180);
    EXPECT_NEAR(Position(*p), 1, 1e-3);

    // Pages are recounted from the active children: only a change of their number (to one or more) counts.
    p->scrollRect->content->Owner()->Child(3)->SetActive(false);
    engine.Frames(2);
    EXPECT_EQ(p->pages, (std::vector<float>{0, 0.5f, 1}));
    platform::Destroy(p->scrollRect->content->Owner()->Child(2));
    p->UpdatePages();
    EXPECT_EQ(p->pages, (std::vector<float>{0, 1}));
    for (SceneObject* page : p->scrollRect->content->Owner()->ChildrenSnapshot()) page->SetActive(false);
    p->UpdatePages();
    EXPECT_EQ(p->pages.size(), 2u);
    p->scrollRect->content->Owner()->Child(0)->SetActive(true);
    p->UpdatePages();
    EXPECT_EQ(p->pages, (std::vector<float>{0}));
}

TEST_F(ScrollPageTest, WithoutAScrollViewNothingMoves) {
    ScrollPage* p = MakePager(4, Movement::Horizontal, false);
    engine.Frames(3);
    EXPECT_FALSE(p->scrollRect);
    EXPECT_TRUE(p->pages.empty());
    EXPECT_EQ(p->MoveNext(), -1);
    EXPECT_EQ(p->MovePrevious(), -1);
    EXPECT_EQ(p->LocatePage(2), 0);
    touch.Down(stage.At());
    touch.Move({-20, 0}, 6);
    EXPECT_TRUE(p->isDrag);
    touch.Up();
    EXPECT_FALSE(p->isDrag);
    EXPECT_EQ(p->currentPageIndex, 0);
    EXPECT_EQ(calls.Text(), "");
}

}  // namespace
}  // namespace pagedtest
