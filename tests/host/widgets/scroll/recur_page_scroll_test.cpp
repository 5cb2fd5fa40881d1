#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/widgets/scroll/recur_page_scroll.h"
#include "platform/core/scene_object.h"
#include "platform/ui/ui.h"
#include "tests/host/widgets/scroll/paged_fixture.h"

namespace pagedtest {
namespace {

using platform::SceneObject;
using platform::Vector2;
using platform::ui::PushButton;
using platform::ui::UiElement;

constexpr float kHeight = 300;
const Vector2 kPrevAt{-300, -400}, kNextAt{300, -400};

class RecurPageScrollTest : public PagedTest {
protected:
    // A book of that width at the screen centre with page objects "front" and "back" and buttons "prev"
    // and "next" below it; with `pages` > 0 initialised with handlers recording into `calls`.
    RecurPageScroll* MakeBook(int pages = 10, float width = 400) {
        SceneObject* o = stage.Box("Book", {width, kHeight});
        SceneObject* front = stage.Box("front", {width, kHeight}, {}, o);
        SceneObject* back = stage.Box("back", {width, kHeight}, {}, o);
        prev = stage.Box("prev", {100, 60}, kPrevAt)->AddComponent<PushButton>();
        next = stage.Box("next", {100, 60}, kNextAt)->AddComponent<PushButton>();
        auto* book = AddConfigured<RecurPageScroll>(o, [&](RecurPageScroll& r) {
            r.frontPage = front->GetComponent<UiElement>();
            r.backPage = back->GetComponent<UiElement>();
            r.btnPrev = prev;
            r.btnNext = next;
        });
        if (pages > 0) book->InitPageScroll(calls.Recorder("fill"), pages, calls.Recorder("sync"));
        return book;
    }
    void Click(Vector2 at) {
        touch.Down(stage.At(at));
        touch.Up();
    }
    // Runs until the book is Ready again; the seconds that took.
    double Settle(const RecurPageScroll& book) {
        return RunUntil([&book] { return book.enableDrag; });
    }
    static std::string Name(const platform::Handle<UiElement>& page) { return page->Owner()->Name(); }
    static float X(const platform::Handle<UiElement>& page) { return page->LocalPosition().x; }

    PushButton* prev = nullptr;
    PushButton* next = nullptr;
};

TEST_F(RecurPageScrollTest, InitialisingShowsTheFirstTwoPages) {
    RecurPageScroll* book = MakeBook(0);
    EXPECT_EQ(book->scrollRect, book->Owner()->GetComponent<UiElement>());
    EXPECT_EQ(book->width, 400);
    EXPECT_EQ(book->dragThreshold, 100);
    EXPECT_FALSE(book->enableDrag);

    book->InitPageScroll(calls.Recorder("fill"), 1, calls.Recorder("sync"));
    book->InitPageScroll({}, 10, calls.Recorder("sync"));
    EXPECT_FALSE(book->enableDrag);
    EXPECT_EQ(calls.Text(), "");

    book->backPage->SetLocalPosition({-50, 20, 0});
    book->InitPageScroll(calls.Recorder("fill"), 10, calls.Recorder("sync"));
    EXPECT_EQ(calls.Text(), "fill(front,1) fill(back,2)");
    EXPECT_TRUE(book->enableDrag);
    EXPECT_EQ(book->PageIndex(), 1);
    EXPECT_EQ(book->pageCount, 10);
    EXPECT_EQ(book->frontPage->LocalPosition(), platform::Vector3(0, 0, 0));
    EXPECT_EQ(book->backPage->LocalPosition(), platform::Vector3(400, 0, 0));
    EXPECT_TRUE(prev->Owner()->IsActiveSelf());  // the buttons wait for the first change
}

// Drags from the centre of a 400-wide book of 10 pages (a quarter is 100), `frames` steps at 60 frames
// per second, then a standing release.
TEST_F(RecurPageScrollTest, ReleaseFlipsToTheNeighbourOrSlidesBack) {
    const struct {
        const char* name;
        int start;
        float step;
        int frames;
        float frontWhileDragged, backWhileDragged;
        const char* calls;  // from the first drag on
        int page;           // afterwards
        const char* front;  // the page object in front afterwards
        float backAfter;
    } cases[] = {
        {"dragging right on page 1 asks for page 0 and slides back", 1, 20, 10, 200, 400, "fill(back,0)", 1,
         "front", 400},
        {"dragging left past a quarter flips to page 2", 1, -20, 8, -160, 240, "fill(back,2) sync(2)", 2,
         "back", -400},
        {"a drag short of a quarter slides back", 1, -10, 8, -80, 320, "fill(back,2)", 1, "front", 400},
        // Drag events past 1.5 widths are not followed, and a release there slides back.
        {"a drag past one and a half widths is let go", 1, -100, 7, -600, -200, "fill(back,2)", 1, "front",
         400},
        // On the last page the back page waits on the left, and there is no page to its right.
        {"dragging left on the last page asks for page 11 and slides back", 10, -20, 8, -160, -400,
         "fill(back,11)", 10, "front", -400},
        {"dragging right on page 5 flips back to page 4", 5, 20, 8, 160, -240, "fill(back,4) sync(4)", 4,
         "back", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecurPageScroll* book = MakeBook();
        book->ScrollToPage(c.start);
        calls.Clear();
        touch.Down(stage.At());
        touch.Move({c.step, 0}, c.frames);
        EXPECT_EQ(X(book->frontPage), c.frontWhileDragged);
        EXPECT_EQ(X(book->backPage), c.backWhileDragged);
        touch.Up();
        EXPECT_FALSE(book->enableDrag);  // Animating
        EXPECT_GE(Settle(*book), 0);
        EXPECT_EQ(calls.Text(), c.calls);
        EXPECT_EQ(book->PageIndex(), c.page);
        EXPECT_EQ(Name(book->frontPage), c.front);
        EXPECT_EQ(X(book->frontPage), 0);
        EXPECT_EQ(X(book->backPage), c.backAfter);
        EXPECT_EQ(book->slideDir, 0);
        calls.Clear();
        for (SceneObject* o : {book->Owner(), prev->Owner(), next->Owner()}) platform::Destroy(o);
    }
}

// A released page travels 2560 units per second: a 640-unit flip takes a quarter of a second, and a
// release at the press point slides back at once.
TEST_F(RecurPageScrollTest, ReleasedPagesSlideAtAFixedSpeed) {
    const struct {
        const char* name;
        float width;
        std::vector<float> steps;
        double seconds;
        int page;
    } cases[] = {
        {"a 640-unit flip", 600, std::vector<float>(10, -64), 0.25, 2},
        {"back to the press point", 400, {-20, -20, -20, 20, 20, 20}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecurPageScroll* book = MakeBook(10, c.width);
        touch.Down(stage.At());
        for (float step : c.steps) touch.Move({step, 0});
        touch.Up();
        EXPECT_NEAR(Settle(*book), c.seconds, 0.011);
        EXPECT_EQ(book->PageIndex(), c.page);
        EXPECT_EQ(X(book->frontPage), 0);
        for (SceneObject* o : {book->Owner(), prev->Owner(), next->Owner()}) platform::Destroy(o);
    }
}

TEST_F(RecurPageScrollTest, ButtonsAndRequestsTurnPagesWhileReady) {
    RecurPageScroll* book = MakeBook();
    calls.Clear();

    Click(kNextAt);
    EXPECT_EQ(calls.Text(), "fill(back,2)");
    EXPECT_FALSE(book->enableDrag);
    Click(kPrevAt);  // ignored while the flip runs, for two of its frames
    EXPECT_NEAR(Settle(*book), 0.3 - 2.0 / 60, 0.011);
    EXPECT_EQ(calls.Text(), "fill(back,2) sync(2)");
    EXPECT_EQ(Name(book->frontPage), "back");
    EXPECT_EQ(X(book->backPage), -400);
    EXPECT_TRUE(prev->Owner()->IsActiveSelf());
    EXPECT_TRUE(next->Owner()->IsActiveSelf());
    calls.Clear();

    // One flip at a time.
    book->ScrollPage(1);
    book->ScrollPage(1);
    book->ScrollToPage(6, true);
    Settle(*book);
    EXPECT_EQ(calls.Text(), "fill(front,3) sync(3)");
    EXPECT_EQ(book->PageIndex(), 3);
    calls.Clear();

    // The page objects swap roles with every flip: "front" is in front again from here.
    const struct {
        const char* name;
        int page;
        bool anim;
        const char* calls;
        float backAtStart;  // right after the request
        int pageAfter;
        bool prevShown, nextShown;
    } requests[] = {
        {"animated forwards", 7, true, "fill(back,7) sync(7)", 400, 7, true, true},
        {"animated backwards", 4, true, "fill(front,4) sync(4)", -400, 4, true, true},
        {"to the last page", 10, false, "fill(front,10) sync(10)", -400, 10, true, false},
        {"to the first page", 1, false, "fill(front,1) sync(1)", 400, 1, false, true},
        {"page 0 is none", 0, false, "", 400, 1, false, true},
        {"nor is page 11", 11, true, "", 400, 1, false, true},
    };
    for (const auto& r : requests) {
        SCOPED_TRACE(r.name);
        book->ScrollToPage(r.page, r.anim);
        EXPECT_EQ(X(book->backPage), r.backAtStart);
        Settle(*book);
        EXPECT_EQ(calls.Text(), r.calls);
        EXPECT_EQ(book->PageIndex(), r.pageAfter);
        EXPECT_EQ(X(book->frontPage), 0);
        EXPECT_EQ(prev->Owner()->IsActiveSelf(), r.prevShown);
        EXPECT_EQ(next->Owner()->IsActiveSelf(), r.nextShown);
        calls.Clear();
    }

    book->ScrollPage(0);
    book->ScrollPage(-1);
    engine.Frames(30);
    EXPECT_EQ(calls.Text(), "");
    EXPECT_TRUE(book->enableDrag);

    // Destroyed, the book lets go of its buttons.
    platform::Destroy(book->Owner());
    EXPECT_EQ(next->onClick.ListenerCount(), 0);
    EXPECT_EQ(prev->onClick.ListenerCount(), 0);
}

}  // namespace
}  // namespace pagedtest
