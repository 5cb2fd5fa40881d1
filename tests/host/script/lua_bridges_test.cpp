/*
 * Runs the components that connect scene objects to Lua in a live host and checks which calls
 * reach the scripts and in what order. A start-up script provides tables and functions that append
 * a word to a shared list. Most tests bind these to a component, drive it with frames, clicks,
 * input or destruction, then drain the list and compare it with an exact string. Draining empties
 * the list, so an expectation covers only what happened since the last drain. The bundle test
 * compares use counts instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/assets/resource_manager.h"
#include "host/script/anim_key_eventer.h"
#include "host/script/lua_behaviour.h"
#include "host/script/lua_event_trigger_listener.h"
#include "host/startup/facade.h"
#include "platform/bundle/bundle_writer.h"
#include "platform/bundle/manifest.h"
#include "platform/core/application.h"
#include "platform/core/scene_object.h"
#include "platform/input/input.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui.h"
#include "tests/host/script/script_fixture.h"

namespace {

using Corvix::LuaBehaviour;
using platform::InputInjector;
using platform::SceneObject;
using platform::lua::Table;
using platform::lua::Value;

// Every call that reaches Lua is appended to Seen; Drain() reads and clears it.
constexpr const char* kMain = R"lua(
Seen = {}
function Rec(s) Seen[#Seen + 1] = s end
PGame = {}
function PGame.OnEvent(name, a) Rec(name .. ":" .. tostring(a)) end
function Main() end

local function Table(fields)
  local t = {}
  for _, f in ipairs(fields) do
    t[f] = function(self, go)
      assert(self == t, f .. " without its table")
      Rec(f .. (type(go) == "userdata" and "(go)" or ""))
    end
  end
  return t
end
LateOnly = Table({ "Awake", "Start", "LateUpdate", "OnDestroy" })
Full = Table({ "Awake", "Start", "Update", "LateUpdate", "OnEnable", "OnDisable", "OnDestroy", "OnClick" })

Clicks = {}
function Clicks.A(go) Rec("A" .. (go ~= nil and "(go)" or "")) end
function Clicks.B(t, go) Rec("B" .. (t == Full and "(t)" or "") .. (go ~= nil and "(go)" or "")) end

Weak = setmetatable({}, { __mode = "v" })
function MakeListener()
  local fns = {}
  for _, name in ipairs({ "Press", "LongPress", "Click" }) do
    fns[name] = function(go, down)
      Rec(name .. (down == nil and "" or "(" .. tostring(down) .. ")"))
    end
    Weak[name] = fns[name]
  end
  return fns
end
)lua";

class LuaBridgesTest : public scripttest::ScriptHostTest {
protected:
    void SetUp() override {
        lua = StartLua(kMain);
        ASSERT_NE(lua, nullptr);
    }
    platform::lua::State& State() { return *lua->GetLuaState(); }
    std::string Drain() {
        // Seen is replaced and not emptied in place. That works because Rec looks the global up on
        // every call, so later records go into the new table.
        auto r = State().DoString("local s = table.concat(Seen, ',') Seen = {} return s");
        const Value first = r ? r.First() : Value();
        const std::string* text = first.As<std::string>();
        // Text that no expectation uses, so a failed read cannot pass for an empty list.
        return text ? *text : "<error>";
    }
    // Adds the component to a new "panel" object when none is given. Registration calls Awake at
    // once, so the list already holds "Awake(go)" when this returns, provided the table is valid.
    LuaBehaviour* Bind(const char* tableName, bool resume, SceneObject* object = nullptr) {
        auto* b = (object ? object : SceneObject::Create("panel"))->AddComponent<LuaBehaviour>();
        b->RegisterLuaTable(State().GetTable(tableName), resume);
        return b;
    }

    Corvix::LuaManager* lua = nullptr;
};

TEST_F(LuaBridgesTest, BehaviourLifecycleReachesTheTable) {
    struct Step {
        const char* action;  // "frame", "add", "disable", "enable", "destroy"
        const char* expected;
        // Defaults to not checked, so most steps can leave it out.
        int registered = -1;  // updateRegistered afterwards: 0, 1, or -1 for not checked
    };
    const struct {
        const char* name;
        const char* table;
        bool resume;
        const char* afterRegister;
        std::vector<Step> steps;
    } cases[] = {
        // Without "Update" the late function is added on every AddUpdate: updateRegistered stays false.
        {"late only",
         "LateOnly",
         false,
         "Awake(go)",
         {{"frame", "Start,LateUpdate"},
          {"add", "", 0},
          {"frame", "LateUpdate,LateUpdate"},
          {"destroy", "OnDestroy"},
          {"frame", ""}}},
        // Following enable/disable: registration adds the functions, Start adds nothing more.
        {"resume",
         "Full",
         true,
         "Awake(go)",
         {{"frame", "Start,Update,LateUpdate"},
          {"add", "", 1},
          {"frame", "Update,LateUpdate"},
          {"disable", "OnDisable", 0},
          {"frame", ""},
          {"enable", "OnEnable", 1},
          {"frame", "Update,LateUpdate"},
          {"destroy", "OnDisable,OnDestroy"},
          {"frame", ""}}},
        // Not following: a disabled object's table keeps its per-frame calls and hears nothing of it.
        {"no resume",
         "Full",
         false,
         "Awake(go)",
         {{"frame", "Start,Update,LateUpdate"},
          {"disable", ""},
          {"frame", "Update,LateUpdate"},
          {"destroy", "OnDestroy"},
          {"frame", ""}}},
        // An invalid table is stored and nothing is called, at Start or later.
        {"invalid table", "Missing", false, "", {{"frame", ""}, {"add", ""}, {"destroy", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LuaBehaviour* b = Bind(c.table, c.resume);
        // Watches the component's life: the handle must turn false as soon as the owner is
        // destroyed, without waiting for a frame.
        platform::Handle<LuaBehaviour> handle(b);
        EXPECT_EQ(Drain(), c.afterRegister);
        EXPECT_EQ(b->CheckValid(), std::string(c.table) != "Missing");
        EXPECT_EQ(b->resumeUpdateEnable, c.resume && b->CheckValid());
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.action);
            const std::string action = s.action;
            if (action == "frame") engine.Frames(1);
            // In the late-only case Start has already added LateUpdate once and this adds it
            // again, so the next frame records it twice. In the resume case updateRegistered is
            // already true and the call changes nothing.
            if (action == "add") b->AddUpdate();
            if (action == "disable") b->SetEnabled(false);
            if (action == "enable") b->SetEnabled(true);
            if (action == "destroy") {
                // When the table follows enable and disable, destruction records OnDisable before
                // OnDestroy; otherwise OnDestroy comes alone.
                platform::Destroy(b->Owner());
                EXPECT_FALSE(handle);
            }
            // This reads the component, so a step that destroys it, and any step after that, must
            // leave the value at -1.
            if (s.registered >= 0) {
                EXPECT_EQ(b->updateRegistered, s.registered == 1);
            }
            // Drained after every step, also where nothing is expected, so a stray call is
            // reported against the step that caused it.
            EXPECT_EQ(Drain(), s.expected);
        }
    }
    // An invalid table is not treated as an error: that case must leave the log free of errors
    // too.
    EXPECT_EQ(log.Count(platform::LogType::Error), 0);
}

TEST_F(LuaBridgesTest, AddClickReplacesAndSpAddClickAdds) {
    SceneObject* go = SceneObject::Create("ok");
    auto* button = go->AddComponent<platform::ui::PushButton>();
    LuaBehaviour* b = Bind("Full", false);
    // Throws away the Awake call made by the registration.
    Drain();
    const Table clicks = State().GetTable("Clicks");
    const Table full = State().GetTable("Full");

    b->AddClick(go, clicks.GetFunction("A"));
    b->AddClick(go, clicks.GetFunction("B"), full);  // replaces A's listener and its record
    button->Press();
    // With a table given, the function receives the table first and the object second. Without
    // one, as for A below, the object is the first argument.
    EXPECT_EQ(Drain(), "B(t)(go)");
    ASSERT_EQ(b->buttons.size(), 1u);
    // The record is keyed by the object's id, which is why a second AddClick on the same object
    // replaces the first.
    EXPECT_EQ(b->buttons.begin()->first, go->Id());

    b->SpAddClick(go, clicks.GetFunction("A"));  // added beside B, not recorded
    button->Press();
    EXPECT_EQ(Drain(), "B(t)(go),A(go)");
    EXPECT_EQ(b->buttons.size(), 1u);

    // Absent objects, invalid functions and objects without a button wire nothing.
    SceneObject* plain = SceneObject::Create("plain");
    b->AddClick(nullptr, clicks.GetFunction("A"));
    b->AddClick(go, clicks.GetFunction("Nope"));
    b->AddClick(plain, clicks.GetFunction("A"));
    EXPECT_EQ(b->buttons.size(), 1u);
    // The two are B from AddClick and A from SpAddClick; the three refused calls added none.
    EXPECT_EQ(button->onClick.ListenerCount(), 2);

    b->OnClickEvent(go);
    // No "(go)" follows, so the table's OnClick does not get the object as its argument.
    EXPECT_EQ(Drain(), "OnClick");
    b->RemoveClick(go);
    EXPECT_TRUE(b->buttons.empty());
}

TEST_F(LuaBridgesTest, BundleUsesAreCountedUnderFileNamesAndGivenBack) {
    // A loaded bundle "login.qab" held 4 times by the asset bundle manager.
    platform::bundle::BundleWriter manifest;
    // The manifest is itself a bundle with a single asset, which lists "login.qab" with no
    // dependencies.
    ASSERT_TRUE(manifest.Add(
        std::string(platform::bundle::kManifestAsset), platform::bundle::AssetType::Manifest, [] {
            const std::string s = platform::bundle::BundleManifest::Serialize({{"login.qab", {}}});
            return std::vector<std::uint8_t>(s.begin(), s.end());
        }()));
    platform::bundle::BundleWriter login;
    ASSERT_TRUE(login.Add("a", platform::bundle::AssetType::TextAsset, {'x'}));
    std::string error;
    ASSERT_TRUE(manifest.Write(root.Path() / "content" / std::string(Corvix::kDefaultManifest), error))
        << error;
    // The file lies in a folder, but the manifest and the counts below know it by file name alone.
    ASSERT_TRUE(login.Write(root.Path() / "content/ui/login.qab", error)) << error;
    auto* res = platform::SceneObject::Find(std::string(Corvix::ManagerName::Game))
                    ->AddComponent<Corvix::ResourceManager>();
    // The facade is given the component that already sits on the game object, so both refer to the
    // same manager.
    Corvix::AppFacade::Instance()->AddManager(Corvix::ManagerName::Resource, res);
    bool ready = false;
    res->Initialize(std::string(Corvix::kDefaultManifest), [&] { ready = true; });
    // Initialisation finishes over several frames. The limit keeps a failure from hanging the
    // test; the check on served then reports it.
    for (int i = 0; i < 60 && !ready; ++i) engine.Frames(1);
    int served = 0;
    // Each load takes one use and nothing gives it back, so four loads leave a count of 4.
    for (int i = 0; i < 4; ++i)
        res->LoadTextAssets("ui/login", {"a"}, [&](const Corvix::AssetList&) { ++served; });
    for (int i = 0; i < 60 && served < 4; ++i) engine.Frames(1);
    ASSERT_EQ(served, 4);
    auto count = [&] {
        const auto* info = res->GetLoadedAssetBundle("login.qab");
        // -1 stands for a bundle that is not loaded, to keep it apart from a loaded one with no
        // uses.
        return info ? info->m_ReferencedCount : -1;
    };
    ASSERT_EQ(count(), 4);

    LuaBehaviour* b = Bind("Full", false);
    b->RegisterAbName("UI/Login");
    b->RegisterAbName("UI/Login");
    b->RegisterAbName("ui/login.qab", "Other");
    b->RegisterAbName("ui/../x");  // refused
    b->UnregisterAbName("never/registered");
    // The three spellings differ in case, folder and extension but reduce to one key, so it is
    // counted 3 times. The refused path and the name that was never registered leave no entry.
    EXPECT_EQ(b->dict_abNames, (std::map<std::string, std::int32_t, std::less<>>{{"login.qab", 3}}));
    // The last registration that names a manifest decides which one is kept.
    EXPECT_EQ(b->dict_manifestNames.at("login.qab"), "Other");
    b->UnregisterAbName("Login");
    b->RegisterAbName("ui/Login", std::string(Corvix::kDefaultManifest));
    // One use given up and one taken: 3 to 2 and back to 3.
    EXPECT_EQ(b->dict_abNames.at("login.qab"), 3);

    platform::Destroy(b->Owner());
    // 4 - 3 = 1. This also shows that registering only notes a use that a load has taken: had it
    // added to the bundle's count, more would be left.
    EXPECT_EQ(count(), 1) << "the object gave its three uses back";
}

// A press on the centre of an element held for `seconds` (in 0.05 s frames), then released.
struct PressCase {
    const char* name;
    bool touch;
    double seconds;
    bool withPress;
    const char* expected;
};

TEST_F(LuaBridgesTest, LongPressSwallowsTheClick) {
    // Injected presses reach the elements through the dispatcher, so it must exist before the
    // first press.
    SceneObject::Create("EventSystem")->AddComponent<platform::ui::EventDispatcher>();
    SceneObject* canvas = SceneObject::Create("Canvas");
    canvas->AddComponent<platform::ui::Canvas>();
    platform::ui::EnsureElement(canvas);
    const platform::Vector2 centre{float(platform::Application::ScreenWidth()) / 2,
                                   float(platform::Application::ScreenHeight()) / 2};
    const PressCase cases[] = {
        {"short touch", true, 0.3, true, "Press(true),Press(false),Click"},
        {"long touch", true, 0.4, true, "Press(true),LongPress,Press(false)"},
        {"long mouse press", false, 0.4, true, "Press(true),LongPress,Press(false)"},
        // Without onPress nothing is timed: no long press, and the click arrives.
        {"long press without onPress", true, 0.4, false, "Click"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject* box = SceneObject::Create("box", canvas);
        platform::ui::EnsureElement(box)->SetSizeDelta({200, 200});
        box->AddComponent<platform::ui::Graphic>();
        LuaEventTriggerListener* listener = LuaEventTriggerListener::Get(box);
        // A second Get returns the listener already on the object instead of adding another.
        EXPECT_EQ(LuaEventTriggerListener::Get(box), listener);
        State().DoString("Fns = MakeListener()");
        Table fns = State().GetTable("Fns");
        if (c.withPress) listener->onPress = fns.GetFunction("Press");
        listener->onLongPress = fns.GetFunction("LongPress");
        listener->onClick = fns.GetFunction("Click");
        // The table and the global Fns also keep the functions alive. Both are dropped here, so
        // from now on only the listener holds them and the collection check at the end means
        // something.
        fns.Release();
        State().DoString("Fns = nil");

        if (c.touch)
            InputInjector::TouchDown(0, centre);
        else {
            InputInjector::MouseMove(centre);
            InputInjector::MouseButton(0, true);
        }
        // One frame to deliver the press before the hold is counted.
        engine.Frames(1, 0.05);
        // 0.3 seconds gives 6 frames and 0.4 gives 8, on either side of the long-press limit. The
        // small tolerance keeps rounding in the repeated sum from adding a frame.
        for (double t = 0; t < c.seconds - 1e-9; t += 0.05) engine.Frames(1, 0.05);
        if (c.touch)
            InputInjector::TouchUp(0);
        else
            InputInjector::MouseButton(0, false);
        // Lets the release, and the click that may follow it, be handled before the list is read.
        engine.Frames(2, 0.05);
        EXPECT_EQ(Drain(), c.expected);

        // Destruction releases the functions at once (the component's memory lives to the frame's end):
        // nothing else holds them, so Lua collects them.
        platform::Destroy(box);
        State().FullGC();
        // Weak holds its values weakly, so an entry disappears once its function is collected. A
        // sum of 0 means all three are gone, including Press in the case that never assigned it.
        auto left = State().DoString(
            "return (Weak.Press and 1 or 0) + (Weak.LongPress and 1 or 0) + (Weak.Click and 1 or 0)");
        ASSERT_TRUE(left.Ok());
        EXPECT_EQ(left.First(), Value(0));
    }
}

TEST_F(LuaBridgesTest, KeyFramesReachLuaAsEvents) {
    SceneObject* o = SceneObject::Create("anim");
    o->AddComponent<AnimKeyEventer>();
    auto* clip = o->AddComponent<platform::tween::KeyFrameEvents>();
    // The event names the method to call on the object, and AnimKeyEventer passes name and value
    // on to PGame.OnEvent.
    clip->AddEvent(0.05f, "OnKeyFrame", 7);
    clip->AddEvent(0.15f, "OnKeyFrame", -2);
    // Three frames of 0.1 seconds run past both key times, 0.05 and 0.15. Each event must arrive
    // once and in time order, the negative value with its sign.
    engine.Frames(3, 0.1);
    EXPECT_EQ(Drain(), "OnKeyFrame:7,OnKeyFrame:-2");
}

}  // namespace
