/*
 * Checks that a Lua panel script can wire a scroll list and one of its items, and that taps then
 * reach the script's functions. The C++ side builds the widgets and passes them to Panel.Wire,
 * which registers the callbacks; these append texts to the Lua table Seen, and the test reads that
 * back through Eval. The table Weak refers to the same callbacks without keeping them alive, so
 * the last step can tell whether the destroyed widgets released them.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "host/script/lua_behaviour.h"
#include "host/widgets/input/input.h"
#include "host/widgets/scroll/scroll.h"
#include "platform/core/scene_object.h"
#include "tests/host/script/script_fixture.h"
#include "tests/support/touch_script.h"
#include "tests/support/widgets/scroll_list.h"

namespace {

using platform::SceneObject;
using platform::lua::Value;

// A panel script that wires a list and one of its items the way game screens do.
constexpr const char* kMain = R"lua(
Seen = {}
function Rec(s) Seen[#Seen + 1] = s end
function Main() end
Weak = setmetatable({}, { __mode = "v" })

Panel = {}
function Panel.Wire(behaviour, list, item)
  assert(WrapScroll.WrapScrollAnimateType.LinerRight == 3 and WrapScroll.WrapScrollType.Horizontal == 1)
  assert(ClickPointer.DRAG_STATE.End == 3 and ClickPointerRaw and DragInterface and ValChangedWrapScroll)
  assert(list.scrollType == WrapScroll.WrapScrollType.Horizontal and list.enableWrap)
  item:SetWrapScroll(list)
  item.restrict = 12
  local onClick = function(t, go) Rec("click " .. tostring(t == Panel) .. " " .. tostring(go == item)) end
  local alsoClick = function(go) Rec("also " .. tostring(go == item)) end
  local changed = function(go) Rec("changed " .. tostring(go ~= nil)) end
  Weak.onClick, Weak.alsoClick, Weak.changed = onClick, alsoClick, changed
  behaviour:AddClickP(item, onClick, Panel)
  behaviour:SpAddClickP(item, alsoClick)
  list:SetItemsChangeListener(changed)
  list:ScrollToItem(item.rtRect, true)
  return list.m_nCurIndex, list:EltIndex(nil), item.onClick.listenerCount
end
)lua";

class WidgetScriptsTest : public scripttest::ScriptHostTest {
protected:
    void SetUp() override {
        lua = StartLua(kMain);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use `lua`
        // without a null check.
        ASSERT_NE(lua, nullptr);
    }
    // Strings come back as they are and integers as decimal text. Any other result, a boolean
    // included, reads "<nil>", so such expressions need tostring(). A chunk that fails gives its
    // error text, which then shows up in the failed comparison.
    std::string Eval(const char* expression) {
        auto r = lua->GetLuaState()->DoString(std::string("return ") + expression);
        const Value first = r ? r.First() : Value();
        if (const std::string* text = first.As<std::string>()) return *text;
        if (const auto* n = first.As<std::int64_t>()) return std::to_string(*n);
        return r ? "<nil>" : r.Failure().Text();
    }

    Corvix::LuaManager* lua = nullptr;
};

TEST_F(WidgetScriptsTest, ScriptsWireListsAndReceiveClicks) {
    SceneObject* canvas = Corvix::test::MakeWidgetCanvas();
    WrapScroll* list = Corvix::test::MakeList(canvas, {.clickItems = true});
    engine.Frames(1);
    ClickPointer* item = list->m_listElts[2]->Owner()->GetComponent<ClickPointer>();
    // Detaches the item first, so the later check of wscroll proves that the script's
    // SetWrapScroll call made the link.
    item->SetWrapScroll(nullptr);
    auto* behaviour = SceneObject::Create("panel")->AddComponent<Corvix::LuaBehaviour>();
    behaviour->RegisterLuaTable(lua->GetLuaState()->GetTable("Panel"));

    const std::array<Value, 3> args{Value(behaviour), Value(list), Value(item)};
    auto wired = lua->GetLuaState()->CallFunction("Panel.Wire", args);
    ASSERT_TRUE(wired && *wired) << (wired ? wired->Failure().Text() : "missing");
    ASSERT_EQ(wired->Results().size(), 3u);
    EXPECT_EQ(wired->Results()[0], Value(2));
    EXPECT_EQ(wired->Results()[1], Value(2));
    EXPECT_EQ(wired->Results()[2], Value(2));
    EXPECT_EQ(item->wscroll.Get(), list);
    EXPECT_FLOAT_EQ(item->restrict, 12);
    EXPECT_EQ(behaviour->buttons.count(item->Owner()->Id()), 1u);
    // No component or no valid function: nothing is wired or recorded.
    behaviour->AddClickP(nullptr, behaviour->buttons.begin()->second);
    behaviour->AddClickP(item, platform::lua::Function());
    behaviour->SpAddClickP(item, platform::lua::Function());
    EXPECT_EQ(item->onClick.ListenerCount(), 2);
    EXPECT_EQ(behaviour->buttons.size(), 1u);
    // The one entry comes from ScrollToItem inside Wire, which moved the list to the item at index
    // 2.
    EXPECT_EQ(Eval("table.concat(Seen, ',')"), "changed true");

    // A tap on the current item reaches both functions; a scroll does not.
    Corvix::test::TouchScript touch(engine);
    touch.Down(Corvix::test::ListCentre(*list));
    touch.Up();
    EXPECT_EQ(Eval("table.concat(Seen, ',')"), "changed true,click true true,also true");

    // Destroying the list and the panel lets every function go.
    platform::Destroy(list->Owner());
    platform::Destroy(behaviour->Owner());
    engine.Frames(1);
    // Collection comes last because a Weak entry turns nil only after the list and the behaviour
    // have dropped their references; a function still held would print as text other than "nil".
    lua->GetLuaState()->FullGC();
    EXPECT_EQ(Eval("tostring(Weak.onClick) .. tostring(Weak.alsoClick) .. tostring(Weak.changed)"),
              "nilnilnil");
}

}  // namespace
