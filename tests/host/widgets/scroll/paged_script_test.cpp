/*
 * Checks that Lua scripts can reach the paged widgets' members and receive their callbacks. The
 * tests build objects in C++ and pass them as arguments to global Lua functions. The two callback
 * tests then play a drag, run frames until the widget has come to rest, and read what the
 * callbacks stored in Lua globals. Both end by destroying the widget and collecting garbage, which
 * shows whether anything still holds the script's function.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "host/widgets/scroll/scroll.h"
#include "platform/core/scene_object.h"
#include "platform/lua/state.h"
#include "platform/reflect/registry.h"
#include "platform/ui/ui.h"
#include "tests/host/widgets/scroll/paged_fixture.h"

namespace pagedtest {
namespace {

using platform::SceneObject;
using platform::reflect::Registry;
using platform::reflect::Value;
using platform::ui::UiElement;

class PagedScriptTest : public PagedTest {
protected:
    // The base constructor runs first and registers the scroll classes, so they are there to be
    // bound.
    PagedScriptTest() { lua.BindClasses(); }

    // Runs a chunk that must succeed.
    void Run(const std::string& chunk) {
        const auto r = lua.DoString(chunk);
        ASSERT_TRUE(r.Ok()) << r.Failure().Text();
    }
    Value Eval(const std::string& expression) {
        const auto r = lua.DoString("return " + expression);
        EXPECT_TRUE(r.Ok()) << (r.Ok() ? "" : r.Failure().Text());
        return r.Ok() ? r.First() : Value();
    }
    // Calls a global function that must succeed; its first result.
    Value Call(const char* function, std::span<const Value> args) {
        const auto r = lua.CallFunction(function, args);
        // The result can be empty as well as failed, so it is tested before it is dereferenced; an
        // empty one reports the function's name instead of an error text.
        EXPECT_TRUE(r && r->Ok()) << (r && !r->Ok() ? r->Failure().Text() : function);
        return r && r->Ok() ? r->First() : Value();
    }

    platform::lua::State lua;
};

TEST_F(PagedScriptTest, ScriptsReachThePagedClassesAndTheirMembers) {
    const struct {
        const char* cls;
        std::vector<const char*> fields, methods;
    } cases[] = {
        {"PageView",
         {"content",
          "viewport",
          "scrollType",
          "m_listElts",
          "m_oriItemOrder",
          "enableDrag",
          "enableWrap",
          "isScrolling",
          "m_rectViewPort",
          "m_nCurIndex",
          "_touchMoveDelta",
          "_touchTimeDelta",
          "_prevTouchTimestamp",
          "_scrollTween",
          "m_luaOnItemChanged",
          "fAutoScrollTime",
          "NUMBER_OF_TOUCH_DELTA",
          "Scrolling",
          "PageIndex",
          "PageCount"},
         {"AddListItem", "ArrageItems", "ScrollToIndex", "ClearItems", "SetItemsChangeListener",
          "OnBeginDrag", "OnDrag", "OnEndDrag"}},
        {"ScrollPage",
         {"scrollRect", "moveMent", "pages", "currentPageIndex", "smooting", "targetNormalizedPosition",
          "OnPageChanged", "isDrag"},
         {"UpdatePages", "MoveNext", "MovePrevious", "LocatePage", "OnBeginDrag", "OnDrag", "OnEndDrag"}},
        {"RecurPageScroll",
         {"pageIndex", "PageIndex", "frontPage", "backPage", "btnPrev", "btnNext", "enableDrag", "scrollRect",
          "width", "dragThreshold", "pageHandler", "UISyncFunc", "slideDir", "pageCount"},
         {"InitPageScroll", "ScrollToPage", "ScrollPage", "OnBeginDrag", "OnDrag", "OnEndDrag"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        const auto* info = Registry::Find(c.cls);
        // An assertion rather than an expectation, because the checks below dereference `info`.
        ASSERT_NE(info, nullptr);
        EXPECT_TRUE(info->CanCreate());  // templates build them
        for (const char* f : c.fields) EXPECT_NE(info->FindField(f), nullptr) << f;
        for (const char* m : c.methods) EXPECT_NE(info->FindMethod(m), nullptr) << m;
        EXPECT_EQ(Eval(std::string("type(") + c.cls + ")"), Value("table"));
    }
    // The sum checks both names at once without fixing which of the two is 0 and which is 1.
    EXPECT_EQ(Eval("PageView.WrapScrollType.Vertival + PageView.WrapScrollType.Horizontal"), Value(1));
    EXPECT_EQ(Eval("ScrollPage.Movement.Vertical"), Value(1));
    EXPECT_EQ(Eval("PageView.NUMBER_OF_TOUCH_DELTA"), Value(5));
    EXPECT_EQ(Eval("PageView.fAutoScrollTime"), Value(0.1));

    auto* pager = stage.Box("Pager", {300, 200})->AddComponent<ScrollPage>();
    // Covers three kinds of assignment from a script: a number, an enum value taken from the class
    // table, and a function. The C++ side is read afterwards to see that the last two arrived.
    Run("function Configure(p) p.smooting = 8; p.moveMent = ScrollPage.Movement.Vertical; "
        "p.OnPageChanged = function(count, index) end; return p.smooting end");
    const std::array<Value, 1> args{Value(pager)};
    EXPECT_EQ(Call("Configure", args), Value(8));
    EXPECT_EQ(pager->moveMent, ScrollPage::Movement::Vertical);
    EXPECT_TRUE(pager->OnPageChanged.IsValid());
    EXPECT_EQ(pager->MoveNext(), -1);  // no scroll view beside it
}

TEST_F(PagedScriptTest, AScriptFillsTheBookAndHearsItsPage) {
    SceneObject* o = stage.Box("Book", {400, 300});
    SceneObject* front = stage.Box("front", {400, 300}, {}, o);
    SceneObject* back = stage.Box("back", {400, 300}, {}, o);
    auto* book = AddConfigured<RecurPageScroll>(o, [&](RecurPageScroll& r) {
        r.frontPage = front->GetComponent<UiElement>();
        r.backPage = back->GetComponent<UiElement>();
    });
    // `Weak` holds its values weakly, so its entry for `fill` does not keep the function alive
    // once Setup has returned and its local is gone. `fill` compares the page it receives with the
    // objects passed to Setup, so a "?" in the report would mean that some other object came back.
    Run(R"lua(
        Filled, Synced = {}, {}
        Weak = setmetatable({}, { __mode = "v" })
        function Setup(book, front, back)
            local fill = function(page, n)
                Filled[#Filled + 1] = (page == front and "front" or page == back and "back" or "?") .. n
            end
            Weak.fill = fill
            book:InitPageScroll(fill, 5, function(n) Synced[#Synced + 1] = n end)
            return book.PageIndex
        end
        function Report() return table.concat(Filled, ",") .. "|" .. table.concat(Synced, ",") end
    )lua");
    const std::array<Value, 3> args{Value(book), Value(front), Value(back)};
    EXPECT_EQ(Call("Setup", args), Value(1));

    touch.Down(stage.At());
    touch.Move({-20, 0}, 8);
    touch.Up();
    RunUntil([book] { return book->enableDrag; });
    // Initialising fills pages 1 and 2. The drag covers 8 * 20 = 160 units, past a quarter of the
    // 400-unit width, so it asks for page 2 again as it begins and reports 2 once the flip is
    // done.
    EXPECT_EQ(Eval("Report()"), Value("front1,back2,back2|2"));

    // The book is passed as an argument, as Setup left no global that refers to it.
    const std::array<Value, 1> self{Value(book)};
    Run("function Turn(book) book:ScrollToPage(4, true) end");
    Call("Turn", self);
    RunUntil([book] { return book->enableDrag; });
    // The first flip swapped the page objects, so "front" is now the hidden one and receives page
    // 4.
    EXPECT_EQ(Eval("Report()"), Value("front1,back2,back2,front4|2,4"));
    EXPECT_EQ(book->PageIndex(), 4);

    // Destroyed, the book lets go of the script's functions.
    platform::Destroy(o);
    // A weak entry disappears only when the collector has run, so a full pass must come before the
    // check.
    lua.FullGC();
    EXPECT_EQ(Eval("Weak.fill == nil"), Value(true));
}

TEST_F(PagedScriptTest, AScriptFillsThePageViewAndHearsEveryPageChange) {
    SceneObject* o = stage.Box("Pages", {300, 200});
    SceneObject* content = SceneObject::Create("Content", o);
    platform::ui::EnsureElement(content);
    // The view is created without pages; the script supplies them through AddListItem.
    auto* view = AddConfigured<PageView>(o, [&](PageView& v) {
        v.content = content->GetComponent<UiElement>();
        v.scrollType = PageView::WrapScrollType::Horizontal;
    });
    // The list reaches Lua as a sequence that ipairs can walk, counting from 1, whereas
    // ScrollToIndex and PageIndex count from 0.
    Value::List pages;
    std::vector<SceneObject*> objects;
    for (int i = 0; i < 3; ++i) {
        objects.push_back(stage.Box("page" + std::to_string(i), {300, 200}));
        pages.emplace_back(objects.back()->GetComponent<UiElement>());
    }
    // The listener is set before ScrollToIndex, so that request is the first change it hears.
    Run(R"lua(
        Heard = {}
        Weak = setmetatable({}, { __mode = "v" })
        function Fill(view, pages)
            for _, page in ipairs(pages) do view:AddListItem(page) end
            view:ArrageItems()
            local listener = function(go) Heard[#Heard + 1] = go end
            Weak.listener = listener
            view:SetItemsChangeListener(listener)
            view:ScrollToIndex(2)
            return view.PageCount * 100 + view.PageIndex * 10 + (view.Scrolling and 1 or 0)
        end
    )lua");
    const std::array<Value, 2> args{Value(view), Value(pages)};
    // 3 * 100 + 2 * 10 + 1: three pages, the index already at the requested page 2, and the
    // animation still running when the script reads them.
    EXPECT_EQ(Call("Fill", args), Value(321));
    RunUntil([view] { return !view->Scrolling(); });

    touch.Down(stage.At());
    // The travel is 6 * 21 = 126 units, less than half of a 300-unit page, so only the speed of
    // the flick can turn the page.
    touch.Move({21, 0}, 6);  // a flick right: back one page
    touch.Up();
    RunUntil([view] { return !view->Scrolling(); });
    // One call comes from the script's own request and one from the flick.
    EXPECT_EQ(Eval("#Heard"), Value(2));
    // The pages were added as UI elements, but the listener receives the scene objects that own
    // them.
    EXPECT_EQ(Eval("Heard[1]").AsObject(), objects[2]);
    EXPECT_EQ(Eval("Heard[2]").AsObject(), objects[1]);
    EXPECT_EQ(view->PageIndex(), 1);

    // `Heard` keeps only page objects, so with the view gone nothing in the script refers to the
    // listener.
    platform::Destroy(o);
    lua.FullGC();
    EXPECT_EQ(Eval("Weak.listener == nil"), Value(true));
}

}  // namespace
}  // namespace pagedtest
