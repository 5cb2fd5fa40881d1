/*
 * Drives the scroll widgets from Lua. The fixture registers the widget classes and binds them into
 * a Lua state; one test then checks the reflected names and access rules, while the other hands
 * live views to a script. That script logs what its callbacks hear in a global table, which the
 * test reads back as joined text. Order matters: callbacks are hooked before the list is filled,
 * and at the end the widgets go first, then the script's globals, then the garbage, so a function
 * that survives points to a reference held elsewhere.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "host/widgets/scroll/scroll.h"
#include "platform/lua/state.h"
#include "platform/reflect/registry.h"
#include "tests/host/widgets/scroll/lite_fixture.h"

namespace litetest {
namespace {

using platform::reflect::Registry;
using platform::reflect::Value;

class LiteScriptTest : public LiteScrollTest {
protected:
    void SetUp() override {
        LiteScrollTest::SetUp();
        // Registration comes before BindClasses so that the state has these classes to bind.
        widgets::scroll::RegisterClasses();
        lua.BindClasses();
    }
    // Puts `return` in front, so `expression` must be a bare expression and not a statement. A
    // script error is recorded without ending the test, and an empty Value comes back.
    Value Eval(const std::string& expression) {
        const auto r = lua.DoString("return " + expression);
        EXPECT_TRUE(r.Ok()) << (r.Ok() ? "" : r.Failure().Text());
        return r.Ok() ? r.First() : Value();
    }
    // The ASSERT leaves this function alone: a failing script marks the test as failed, but the
    // caller goes on with its next line.
    void Run(const char* script) {
        const auto r = lua.DoString(script);
        ASSERT_TRUE(r.Ok()) << r.Failure().Text();
    }
    // An empty result means there is no such global function; a present one can still carry a
    // script error. The message tells the two apart.
    void Call(const char* function, std::span<const Value> args) {
        const auto r = lua.CallFunction(function, args);
        ASSERT_TRUE(r && r->Ok()) << (r && !r->Ok() ? r->Failure().Text() : "no such function");
    }

    // As a member of the derived fixture, the state is destroyed before the base's journal and
    // token.
    platform::lua::State lua;
};

// Every member scripts and templates rely on is there under its name, with its read and write rule.
TEST_F(LiteScriptTest, ClassesOfferTheirMembers) {
    // ReadWrite passes both access checks below; the other two rules require that the opposite
    // access is refused, not merely left unmentioned.
    enum Rule { ReadWrite, ReadOnly, WriteOnly };
    const struct {
        const char* cls;
        std::vector<std::pair<const char*, Rule>> fields;
        std::vector<const char*> methods;
    } cases[] = {
        {"LiteScroll",
         {{"viewport", ReadWrite},
          {"content", ReadWrite},
          {"event_fallback", ReadWrite},
          {"fallback_ratio", ReadWrite},
          {"sliderBar", ReadWrite},
          {"vertical", ReadWrite},
          {"boundsLock", ReadWrite},
          {"decelerationSummit", ReadWrite},
          {"Spacing", ReadWrite},
          {"LeftOffset", ReadWrite},
          {"RightOffset", ReadWrite},
          {"TopOffset", ReadWrite},
          {"BottomOffset", ReadWrite},
          {"normalizedPosition", ReadWrite},
          {"ReleaseHintThreshold", ReadWrite},
          {"Dirty", ReadWrite},
          {"NormalizedArea", ReadOnly},
          {"NeedScroll", ReadOnly},
          {"holding", ReadOnly},
          {"releaseState", ReadOnly},
          {"BeginDragAction", WriteOnly},
          {"EndScrollAction", WriteOnly},
          {"UpLeftReleaseAction", WriteOnly},
          {"DownRightReleaseAction", WriteOnly},
          {"UpLeftHintAction", WriteOnly},
          {"DownRightHintAction", WriteOnly}},
         {"Init", "ScrollToPosition", "UpdateItemPos", "moveScrollManually", "OnInitializePotentialDrag",
          "OnBeginDrag", "OnDrag", "OnEndDrag"}},
        {"RecurWrapScroll",
         {{"AlignAfterStop", ReadWrite},
          {"ScrollCount", ReadOnly},
          {"RecurCount", ReadOnly},
          {"list_settings", ReadOnly},
          {"dict_recurElts", ReadWrite},
          {"m_pageIndex", ReadOnly}},
         {"AddRecurElt", "AddListElt", "AddListEltCustom", "ResetNormalArea", "ScrollToIndex",
          "UpdateItemPos", "RecurItem", "Clear", "SetMaxIndexChangeFunc", "SetPageChangeFunc",
          "SetTargetIndexReachFunc", "StartReachIndexChangeMonitor", "ScrollToPosition"}},
        {"RecurWrapScrollItem",
         {{"ListParam", ReadWrite},
          {"ListParamStr", ReadWrite},
          {"FitView", ReadWrite},
          {"updateFunc", ReadWrite}},
         {"SetUpdateFunc", "UpdateInList", "ExeUpdate"}},
        {"LiteScrollSlider",
         {{"slidingArea", ReadWrite}, {"slidingBar", ReadWrite}, {"needSliding", ReadOnly}},
         {"Init", "OnNormalizationChanged", "OnDrag"}},
        {"FocusScroll",
         {{"ScaleRatio", ReadWrite}, {"FocusRatio", ReadWrite}, {"focusOffset", ReadOnly}},
         {}},
        {"LiteScrollItem", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        const auto* info = Registry::Find(c.cls);
        ASSERT_NE(info, nullptr);
        EXPECT_TRUE(info->CanCreate()) << "templates build them";
        // A missing field ends the test here, since `f` is dereferenced next; a missing method
        // below is just recorded, and the loop goes on.
        for (const auto& [name, rule] : c.fields) {
            SCOPED_TRACE(name);
            const auto* f = info->FindField(name);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->CanRead(), rule != WriteOnly);
            EXPECT_EQ(f->CanWrite(), rule != ReadOnly);
        }
        for (const char* m : c.methods) EXPECT_NE(info->FindMethod(m), nullptr) << m;
        // The binding must also publish the class under its own name as a Lua global.
        EXPECT_EQ(Eval(std::string("type(") + c.cls + ")"), Value("table"));
    }
    // Nested enums reach Lua as plain integers, so the number itself is part of what scripts see.
    EXPECT_EQ(Eval("LiteScroll.ReleaseState.Right"), Value(std::int64_t(4)));
}

// A script fills a list, follows its updates and visible range, scrolls it, and hears a light view stop.
TEST_F(LiteScriptTest, AScriptFillsAListAndHearsItsCallbacks) {
    // With rows of 100 and a spacing of 10, rows start 110 apart, so a viewport of 250 shows three
    // of them at the top.
    auto* list = MakeView<RecurWrapScroll>({.cls = "RecurWrapScroll", .viewport = {300, 250}});
    auto* view = MakeView<LiteScroll>({.name = "Plain"});
    platform::SceneObject* row = MakeTemplate("Row", {300, 100});
    // The update function goes onto the RecurCount reusable items before any element is added, so
    // the first fill is logged too. It appends "?" if the object does not arrive as userdata. The
    // range callback receives the last index before the first, and the text swaps them.
    Run(R"lua(
        Seen = {}
        Weak = setmetatable({}, { __mode = "v" })
        local function note(text) Seen[#Seen + 1] = text end
        function Setup(list, template, view)
          List, Plain = list, view
          list.Spacing = 10
          list:AddRecurElt(template, "row")
          local update = function(go, index, key) note(key .. index .. (type(go) == "userdata" and "" or "?")) end
          Weak.update = update
          for i = 0, list.RecurCount - 1 do list:RecurItem(i):SetUpdateFunc(update) end
          list:SetMaxIndexChangeFunc(function(last, first) note("range " .. first .. "-" .. last) end)
          for i = 0, 19 do list:AddListElt("row", i == 0, i == 19) end
          local stop = function() note("stop") end
          Weak.stop = stop
          view.EndScrollAction = stop
          Unreadable = not pcall(function() return view.EndScrollAction end)
        end
    )lua");
    const std::array<Value, 3> args{Value(list), Value(row), Value(view)};
    Call("Setup", args);
    // Twenty elements were added, yet just the three visible rows were updated, and the range was
    // reported ahead of them.
    EXPECT_EQ(Eval("table.concat(Seen, ',')"), Value("range 0-2,row0,row1,row2"));
    EXPECT_EQ(Eval("Unreadable"), Value(true)) << "callback slots are write-only";
    engine.Frames(4);

    // `note` looks up the global Seen at the time of the call, so assigning a new table starts an
    // empty log without hooking the callbacks again.
    Run(R"lua(
        Seen = {}
        List:ScrollToIndex(10.5)
        Count = List.ScrollCount
        Entry = List.list_settings[11].SPos.y
    )lua");
    EXPECT_EQ(Eval("Count"), Value(std::int64_t(20)));
    // Lua counts from 1, so entry 11 is row 10: ten rows of 100 and eleven gaps of 10 make 1110.
    EXPECT_EQ(Eval("Entry"), Value(std::int64_t(1110)));
    // No frame has run since the scroll, so these callbacks came from within ScrollToIndex. The
    // fractional index still shows row 10 first.
    EXPECT_EQ(Eval("table.concat(Seen, ',')"), Value("range 10-12,row10,row11,row12"));

    Run(R"lua(
        Seen = {}
        Plain:ScrollToPosition({ x = 0, y = 0 }, 0.2)
    )lua");
    // Enough frames to outlast the 0.2 s animation, whose end is what fires the callback.
    engine.Frames(15);
    EXPECT_EQ(Eval("table.concat(Seen, ',')"), Value("stop"));
    EXPECT_NEAR(view->NormalizedPosition().y, 0, 1e-6);

    // Destroying the widgets lets go of the script's functions.
    platform::Destroy(list->Owner());
    platform::Destroy(view->Owner());
    engine.Frames(1);
    // These globals still refer to the destroyed views, so they are cleared before the collection.
    Run("List, Plain = nil, nil");
    lua.FullGC();
    // Weak holds its values weakly and so keeps neither function alive. Both were locals of Setup,
    // which leaves the widgets as the holders under test.
    EXPECT_EQ(Eval("Weak.update == nil and Weak.stop == nil"), Value(true));
}

}  // namespace
}  // namespace litetest
