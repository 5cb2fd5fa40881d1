// Scripts driving scene objects the way game screens do: a template loaded through the asset bundle
// manager, children found by path, texts and colours changed, a click wired through the behaviour bridge
// and received from a pointer press, clones and destruction; and the clock, routines and files as scripts
// reach them.

#include <gtest/gtest.h>

#include <string>

#include "host/assets/resource_manager.h"
#include "host/startup/facade.h"
#include "host/startup/noti_const.h"
#include "host/startup/util.h"
#include "platform/core/scene_object.h"
#include "platform/ui/ui.h"
#include "tests/host/script/script_fixture.h"
#include "tests/support/ui_stage.h"

namespace {

using platform::SceneObject;
using platform::lua::Value;

// A panel: a title text, and an OK button in the middle of the screen.
constexpr const char* kPanelTemplate = R"({"version": 1, "root": {"name": "Panel", "layer": "UI",
    "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
    "children": [
      {"name": "Title", "rect": {"anchoredPosition": [0, 200]}, "components": [{"class": "UI.Text",
        "fields": {"text": "hello"}}]},
      {"name": "Buttons", "children": [
        {"name": "OK", "rect": {"sizeDelta": [120, 60]},
         "components": [{"class": "UI.Image"}, {"class": "UI.PushButton"}]}]}]}})";

// Open nests its steps because each one waits for the one before: the manager must be initialised
// before the template can load, and the copy exists only in the last callback. Opened is set
// there, so a test can poll it to learn that the panel is ready. AddClick gets Panel as its last
// argument so that OnOK receives it as t. CloneAndDestroy asks IsGone before and after Destroy
// within a single call, so it sees the state at once and not a frame later.
constexpr const char* kPanelScript = R"lua(
function Main() end
Seen = {}
Panel = {}
function Panel.Awake(t, go) Seen.awake = go.name end
function Panel.OnOK(t, go) Seen.click = tostring(t == Panel) .. " " .. go.name end

function Open(canvas)
  local res = Corvix.LuaHelper.GetResManager()
  res:Initialize("StreamingAssets", function()
    res:LoadUIPrefab("Panel", "Panel", canvas, Panel, function(copy)
      Opened = copy
      copy:FindChild("Title"):GetComponent("UI.Text").text = "changed"
      local ok = copy:FindChild("Buttons/OK")
      ok:GetComponent("UI.Image").color = { r = 1, g = 0, b = 0 }
      copy:GetComponent("Corvix.LuaBehaviour"):AddClick(ok, Panel.OnOK, Panel)
    end)
  end)
end

function CloneAndDestroy()
  local copy = Opened:FindChild("Title"):Clone(Opened)
  local text = copy:GetComponent("UI.Text").text
  local before = IsGone(copy)
  copy:Destroy()
  return text, before, IsGone(copy), copy:Equals(nil), Opened.childCount
end
)lua";

// Adds a way to look at Lua values as text to the shared script fixture. A test must store the
// started manager in lua before it calls Eval.
class SceneScripts : public scripttest::ScriptHostTest {
protected:
    // Runs the expression and turns its first result into text, so tests can compare against plain
    // literals. Further results are dropped, whole numbers print without decimals, and fractions
    // print with six. A failed chunk comes back as "error: " and its message, so the cause appears
    // in the failed comparison.
    std::string Eval(const std::string& expression) {
        auto r = lua->GetLuaState()->DoString("return " + expression);
        if (!r) return "error: " + r.Failure().Text();
        const Value first = r.First();
        if (const std::string* s = first.As<std::string>()) return *s;
        if (const bool* b = first.As<bool>()) return *b ? "true" : "false";
        if (const auto* n = first.As<std::int64_t>()) return std::to_string(*n);
        if (const double* d = first.As<double>()) return std::to_string(*d);
        return first.IsNil() ? "nil" : "?";
    }

    Corvix::LuaManager* lua = nullptr;
};

TEST_F(SceneScripts, APanelRoundTrip) {
    // The panel's bundle source has to be written before Pack runs, because Pack turns the source
    // folders into the content the resource manager later loads from.
    root.Write("src/Panel/bundle.json",
               R"({"assets": [{"file": "panel.json", "name": "Panel", "type": "template"}]})");
    root.Write("src/Panel/panel.json", kPanelTemplate);
    Pack({{"Main.lua", "function Main() end"}});
    lua = StartLua(kPanelScript);
    ASSERT_NE(lua, nullptr);
    // The script fetches this manager as soon as Open is called, so it has to be registered by
    // then.
    Corvix::AppFacade::Instance()->AddManager<Corvix::ResourceManager>(Corvix::ManagerName::Resource);
    Corvix::test::UiStage stage;

    const Value canvas[] = {Value(stage.Canvas())};
    const auto opened = lua->CallFunction("Open", canvas);
    ASSERT_TRUE(opened && *opened) << (opened ? opened->Failure().Text() : "no Open");
    // Loading may take several frames, so frames run until the script has its copy, with 120 as
    // the limit. The check after the loop separates a finished load from one that ran out of
    // frames.
    for (int i = 0; i < 120 && Eval("Opened ~= nil") != "true"; ++i) engine.Frames(1);
    ASSERT_EQ(Eval("Opened ~= nil"), "true") << Eval("tostring(Opened)");
    EXPECT_EQ(Eval("Seen.awake"), "Panel");

    // Finding the panel below the canvas shows that the copy was placed under the parent handed to
    // the script, and that it carries the plain template name.
    SceneObject* panel = stage.Canvas()->FindChild("Panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->FindChild("Title")->GetComponent<platform::ui::Text>()->GetText(), "changed");
    // The script gave only r, g and b; the missing alpha counts as 1, so the image stays opaque.
    EXPECT_EQ(panel->FindChild("Buttons/OK")->GetComponent<platform::ui::Image>()->GetColor(),
              platform::Color(1, 0, 0, 1));

    // A press on the button's middle and a release there: the behaviour bridge hands the click to the
    // panel's function with the panel's table and the button.
    const auto finger = Corvix::test::ScriptedPointer::Finger();
    finger.Down(stage.At());
    // The press needs a frame of its own. With Down and Up before the same frame the pointer would
    // already be up again when the input is read.
    engine.Frames(1);
    finger.Up();
    engine.Frames(1);
    // The "true" says that the handler's first argument was the Panel table itself, and "OK" is
    // the name of the button handed over as the second.
    EXPECT_EQ(Eval("Seen.click"), "true OK");

    const auto r = lua->GetLuaState()->DoString("return CloneAndDestroy()");
    ASSERT_TRUE(r) << r.Failure().Text();
    // The checks below index up to 4, so a shorter result has to end the test here.
    ASSERT_EQ(r.Results().size(), 5u);
    EXPECT_EQ(r.Results()[0], Value("changed")) << "the clone copies the text";
    EXPECT_EQ(r.Results()[1], Value(false));
    EXPECT_EQ(r.Results()[2], Value(true)) << "a destroyed object is gone for scripts";
    // Equals(nil) gives scripts a second way to notice a destroyed object: the Lua value is still
    // there, but it compares as nothing.
    EXPECT_EQ(r.Results()[3], Value(true));
    // Title and Buttons remain. The count was read right after Destroy, so the clone leaves its
    // parent's child list at once.
    EXPECT_EQ(r.Results()[4], Value(2)) << "the clone went, the original stays";
}

TEST_F(SceneScripts, SceneObjectsAndComponentsByClassName) {
    // Class names match base classes too: asking for "UI.Graphic" finds the UI.Image. After
    // SetActive(false) the search through children skips the child unless its second argument is
    // true, which is why the same search is made both ways.
    lua = StartLua(R"lua(
function Main() end
function Build()
  local root = Engine.SceneObject.Create("Root")
  local child = Engine.SceneObject.Create("Child", root)
  child:AddComponent("UI.UiElement")
  child:AddComponent("UI.Image")
  child.tag = "Player"
  child.layer = Engine.SceneObject.NameToLayer("UI")
  local graphics = child:GetComponents("UI.Graphic")
  local image = child:GetComponent("UI.Graphic")
  child:SetActive(false)
  return root.childCount, root:GetChild(0) == child, #graphics, image.owner == child,
    child.activeSelf, child.activeInHierarchy, root:GetComponentInChildren("UI.Image") == nil,
    root:GetComponentInChildren("UI.Image", true) == image, child:GetComponent("No.Such") == nil,
    Engine.SceneObject.LayerToName(child.layer)
end
)lua");
    ASSERT_NE(lua, nullptr);
    const auto r = lua->GetLuaState()->DoString("return Build()");
    ASSERT_TRUE(r) << r.Failure().Text();
    // The values stand in the order of Build's return list. The two false entries are activeSelf
    // and activeInHierarchy, read after the child was switched off.
    const std::vector<Value> expected{Value(1),     Value(true), Value(1),    Value(true), Value(false),
                                      Value(false), Value(true), Value(true), Value(true), Value("UI")};
    EXPECT_EQ(r.Results(), expected);
    // An unknown class name gives nil to the script and one error line, so a misspelt name is not
    // silent.
    EXPECT_EQ(log.Count(platform::LogType::Error, "\"No.Such\" is no registered class"), 1);
    EXPECT_EQ(SceneObject::FindWithTag("Player"), nullptr) << "an inactive object is not found";
}

// Reparenting keeps the element where it is on screen when asked to, and keeps its local placement
// otherwise.
TEST_F(SceneScripts, SetParentKeepsTheWorldPlaceOnRequest) {
    // A sits at (100, 50) with scale 2 and B at (10, 20) with scale 1 and no parent, so B's local
    // and world places are equal until SetParent runs. Each call builds both objects anew, so the
    // cases do not affect each other.
    lua = StartLua(R"lua(
function Main() end
function Move(keep)
  local a = Engine.SceneObject.Create("A")
  local ea = a:AddComponent("UI.UiElement")
  ea.localPosition = { x = 100, y = 50, z = 0 }
  ea.localScale = { x = 2, y = 2, z = 1 }
  local b = Engine.SceneObject.Create("B")
  local eb = b:AddComponent("UI.UiElement")
  eb.localPosition = { x = 10, y = 20, z = 0 }
  local before = eb.position
  b:SetParent(a, keep)
  local after = eb.position
  return after.x - before.x, after.y - before.y, eb.localScale.x, b.parent == a
end
)lua");
    ASSERT_NE(lua, nullptr);
    // When the place is kept, B does not move and its local scale becomes 1 / 2 = 0.5 to make up
    // for the parent's 2. Otherwise its local (10, 20) is read inside A: x becomes 100 + 2 * 10 =
    // 120, a move of 110, and y becomes 50 + 2 * 20 = 90, a move of 70.
    const struct {
        bool keep;
        std::vector<Value> expected;  // world movement x, y; local scale x; the new parent
    } cases[] = {
        {true, {Value(0), Value(0), Value(0.5), Value(true)}},
        {false, {Value(110), Value(70), Value(1), Value(true)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keep);
        const Value args[] = {Value(c.keep)};
        const auto r = lua->CallFunction("Move", args);
        ASSERT_TRUE(r && *r) << (r ? r->Failure().Text() : "no Move");
        EXPECT_EQ(r->Results(), c.expected);
    }
}

// Per-frame functions of a table get that table and nothing else.
TEST_F(SceneScripts, PerFrameFunctionsGetOnlyTheirTable) {
    // Both functions take "..." so that select("#", ...) counts whatever is passed, including a
    // trailing nil that named parameters would hide. Update also records whether its first
    // argument is T.
    lua = StartLua(R"lua(
function Main() end
Calls = {}
T = {}
function T.Update(...) Calls[#Calls + 1] = select("#", ...) .. tostring((...) == T) end
function T.LateUpdate(...) Calls[#Calls + 1] = "late" .. select("#", ...) end
function Bind()
  local go = Engine.SceneObject.Create("Ticking")
  go:AddComponent("Corvix.LuaBehaviour"):RegisterLuaTable(T, true)
end
)lua");
    ASSERT_NE(lua, nullptr);
    ASSERT_TRUE(lua->GetLuaState()->DoString("Bind()"));
    engine.Frames(1);
    // One frame gives one call of each, with Update before LateUpdate. "1true" reads as one
    // argument, and that argument was the table.
    EXPECT_EQ(Eval("table.concat(Calls, ' ')"), "1true late1");
}

// Routines started for scripts answer a handle that can stop them.
TEST_F(SceneScripts, CoroutineAgentAnswersHandlesThatStop) {
    // Stopped and Kept have the same delay and host, so Stop is the only difference between them.
    // The chain runs its packed steps one after the other, each waiting for its own delay once the
    // step before is done.
    lua = StartLua(R"lua(
function Main() end
Fired = {}
function Start()
  local host = Corvix.LuaHelper.GetLuaManager()
  Stopped = CoroutineAgent.DelayAction(0.5, function() Fired[#Fired + 1] = "stopped" end, host)
  Kept = CoroutineAgent.DelayAction(0.5, function() Fired[#Fired + 1] = "kept" end, host)
  Chain = CoroutineAgent.DelayAction(host, {
    CoroutineAgent.PackCoroutine(0.1, function() Fired[#Fired + 1] = "one" end),
    CoroutineAgent.PackCoroutine(0.1, function() Fired[#Fired + 1] = "two" end) })
  Stopped:Stop()
  return Stopped.isRunning, Kept.isRunning
end
)lua");
    ASSERT_NE(lua, nullptr);
    const auto r = lua->GetLuaState()->DoString("return Start()");
    ASSERT_TRUE(r) << r.Failure().Text();
    // Stop takes effect at once: the handle already says it is not running before any frame has
    // passed.
    EXPECT_EQ(r.Results(), (std::vector<Value>{Value(false), Value(true)}));
    // Ten frames of 0.1 seconds cover one second, well past the delay of 0.5. The chain is through
    // after about 0.2 seconds, so "one" and "two" come before "kept", and "stopped" would have
    // appeared by now if it were still waiting.
    engine.Frames(10, 0.1);
    EXPECT_EQ(Eval("table.concat(Fired, ' ')"), "one two kept");
    EXPECT_EQ(Eval("Kept.isRunning"), "false");
}

// Scripts use files inside the data folder only (and read the built-in content); a path elsewhere reads as
// missing, writes nothing and fetches nothing.
TEST_F(SceneScripts, ScriptFileOperationsStayInTheDataFolders) {
    lua = StartLua("function Main() end");
    ASSERT_NE(lua, nullptr);
    const std::string inside = Corvix::Util::DataPath() + "notes/a.txt";
    // This file lies in the test's root folder, above the data folder, and really exists, so an
    // empty answer comes from the refusal and not from a missing file.
    const std::string outside = (root.Path() / "outside.txt").string();
    root.Write("outside.txt", "secret");
    // The rows run in order and build on each other: the first writes the file that later rows
    // read, test and fetch. The row with "notes/../../../" starts inside the data folder and
    // climbs out to the same outside.txt, so a check of the path's beginning alone would let it
    // through. GetFinalPath answers two values, which is why select(2, ...) fetches the second.
    const struct {
        std::string expression;
        const char* expected;
    } cases[] = {
        {"Corvix.GameManager.WriteAllBytes('" + inside + "', 'kept')", "true"},
        {"Corvix.Util.GetFileText('" + inside + "')", "kept"},
        {"Corvix.Util.FileExists('" + inside + "')", "true"},
        {"Corvix.Util.GetFileText('" + outside + "')", ""},
        {"Corvix.Util.FileExists('" + outside + "')", "false"},
        {"Corvix.Util.DeleteFile('" + outside + "')", "false"},
        {"Corvix.GameManager.WriteAllBytes('" + outside + "', 'x')", "false"},
        {"Corvix.Util.GetFileText('" + Corvix::Util::DataPath() + "notes/../../../outside.txt')", ""},
        {"Web.WebRequest.Get('file://" + outside + "') == nil", "true"},
        {"Web.WebRequest.Get('file://" + inside + "') ~= nil", "true"},
        {"select(2, Corvix.Util.GetFinalPath('notes/a.txt', false))", "true"},
        {"Corvix.Util.GetFinalPath('notes/a.txt', false)", inside.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(Eval(c.expression), c.expected);
    }
    // Called from C++, the same function does read the file, so the limit applies to scripts. The
    // unchanged text also shows that the write and the delete tried above had no effect.
    EXPECT_EQ(Corvix::Util::GetFileText(outside), "secret");
    // Six rows name a place outside: two reads, one existence test, one delete, one write and one
    // web request. Each must leave a warning, and more than one per row is accepted.
    EXPECT_GE(log.Count(platform::LogType::Warning, "outside the folders scripts may"), 6);
}

}  // namespace
