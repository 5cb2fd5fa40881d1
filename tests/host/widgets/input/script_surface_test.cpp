/*
 * Checks the input widgets from the script side: first that each class is registered, creatable
 * and bound in Lua with its expected members, then that callbacks written in Lua reach their
 * widgets and are released with them. The fixture adds a Lua state to the gesture stage, so one
 * test can run script code, play pointer events and read the result back through Eval.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/widgets/input/input.h"
#include "platform/core/scene_object.h"
#include "platform/lua/state.h"
#include "platform/reflect/registry.h"
#include "platform/ui/ui.h"
#include "tests/host/widgets/input/gesture_fixture.h"

namespace widgettest {
namespace {

using Corvix::test::ScriptedPointer;
using platform::reflect::Registry;
using platform::reflect::Value;

class ScriptSurfaceTest : public GestureTest {
protected:
    // Both sets of classes are registered before BindClasses, so that they are there when it makes
    // them known to the Lua state.
    ScriptSurfaceTest() {
        platform::ui::RegisterClasses();
        widgets::input::RegisterClasses();
        lua.BindClasses();
    }
    // Puts "return " before the expression and hands back its first result. A script error is
    // recorded as a test failure with its text, and the empty value returned then lets the test
    // carry on to its own comparison.
    Value Eval(const std::string& expression) {
        const auto r = lua.DoString("return " + expression);
        EXPECT_TRUE(r.Ok()) << (r.Ok() ? "" : r.Failure().Text());
        return r.Ok() ? r.First() : Value();
    }

    platform::lua::State lua;
};

// Every member scripts and templates rely on is there under its name, on the class of that name.
TEST_F(ScriptSurfaceTest, ClassesOfferTheirMembers) {
    // Names are matched by exact spelling, so triggerInterval and TriggerInterval are two separate
    // entries. A class with empty lists, such as IndependentControl, is still checked for
    // registration, creation and its Lua table.
    const struct {
        const char* cls;
        std::vector<const char*> fields, methods;
    } cases[] = {
        {"GestureClick",
         {"pressThreshold", "onClick", "onLongPress", "onHold", "onClickExit", "isPointerDown",
          "longPressTriggered", "timePressStarted"},
         {"AddClick", "OnPointerDown", "OnPointerUp", "OnPointerExit", "OnPointerClick"}},
        {"LongPress",
         {"durationThreshold", "onLongPress", "isPointerDown", "longPressTriggered", "timePressStarted"},
         {"Get", "OnPointerDown", "OnPointerUp", "OnPointerEnter", "OnPointerExit"}},
        {"ContinuallyPress",
         {"triggerInterval", "onlyAuto", "autoStartTime", "autoPressing", "onStartAuto", "onEndAuto",
          "totalPressTime", "pressFunc", "pressTime", "pressed", "isEnable", "TriggerInterval", "OnlyAuto",
          "IsEnable"},
         {"SetTrigger", "SetAutoPress", "StopAuto", "OnPointerDown", "OnPointerUp", "OnPointerExit",
          "OnPointerClick"}},
        {"AutoBtn",
         {"triggerInterval", "pressTime", "autoPressing", "onStartAuto", "onEndAuto", "pressFunc"},
         {"SetAutoPress", "StartAuto", "StopAuto", "OnPointerClick"}},
        {"UIButtonScale",
         {"tweenTarget", "hover", "pressed", "duration", "pointer_luafunc", "mScale"},
         {"SetPointerLuaFunc", "OnPointerEnter", "OnPointerExit", "OnPointerDown", "OnPointerUp"}},
        {"PointDownset",
         {"list_pos", "forcedSet", "Downset"},
         {"SetForcedSet", "OnPointerDown", "OnPointerUp", "OnPointerEnter", "OnPointerExit"}},
        {"IndependentControl", {}, {}},
        {"BorderDragger",
         {"StartPos", "Viewport", "MaxScale", "Exceedable", "ContentScale"},
         {"OnDrag", "SetPivot"}},
        {"Zoomer", {"contentRect", "MAX_SCALE", "MIN_SCALE"}, {"LateUpdate", "SetSyncFunc", "SetPivot"}},
        {"ZoomScrollRect", {"content", "viewport", "normalizedPosition"}, {"StopMovement"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        const auto* info = Registry::Find(c.cls);
        // A missing class ends the whole test here, because info is dereferenced below. Missing
        // members are only recorded, so one run can name several of them.
        ASSERT_NE(info, nullptr);
        EXPECT_TRUE(info->CanCreate());  // templates build them
        for (const char* f : c.fields) EXPECT_NE(info->FindField(f), nullptr) << f;
        for (const char* m : c.methods) EXPECT_NE(info->FindMethod(m), nullptr) << m;
        // In Lua the type of an unknown global is "nil", so "table" shows that the class name is
        // bound.
        EXPECT_EQ(Eval(std::string("type(") + c.cls + ")"), Value("table"));
    }
}

TEST_F(ScriptSurfaceTest, AScriptGetsItsLongPressAndClickCallbacks) {
    platform::SceneObject* box = stage.Box("btn", {200, 200});
    auto* click = box->AddComponent<GestureClick>();
    // The script compares each callback's argument with the go it was given, so "long(go)" also
    // proves that Lua sees the same object both times. Weak holds its values weakly and onClick is
    // a local, so once Setup returns, that table does not keep the function alive; the click
    // widget does.
    ASSERT_TRUE(lua.DoString(R"lua(
        Seen = {}
        Weak = setmetatable({}, { __mode = "v" })
        function Setup(go, click)
          local press = LongPress.Get(go)
          press.durationThreshold = 0.25
          press.onLongPress = function(o) Seen[#Seen + 1] = o == go and "long(go)" or "long(?)" end
          local onClick = function(o) Seen[#Seen + 1] = o == go and "click(go)" or "click(?)" end
          Weak.click = onClick
          click:AddClick(onClick)
          return press
        end
    )lua")
                    .Ok());
    const std::array<Value, 2> args{Value(box), Value(click)};
    const auto setup = lua.CallFunction("Setup", args);
    ASSERT_TRUE(setup && setup->Ok()) << (setup && !setup->Ok() ? setup->Failure().Text() : "");
    // LongPress.Get added the component from the script, and the value it returned must lead back
    // to that same component in C++.
    EXPECT_EQ(setup->First().AsObject(), box->GetComponent<LongPress>());
    Frame();
    const ScriptedPointer finger = ScriptedPointer::Finger();
    finger.Down(stage.At());
    // 0.5 s is twice the 0.25 s that the script set for the long press, so its callback comes
    // during the hold and ahead of the click.
    Run(0.5);
    finger.Up();  // the click's threshold is much longer: this press still clicks
    Run(0.1);
    EXPECT_EQ(Eval("table.concat(Seen, ',')"), Value("long(go),click(go)"));
    // Destroying the widget lets go of the script's function.
    platform::Destroy(click);
    // A weak entry disappears only when its value is collected, so a full collection has to run
    // before the check. If the destroyed widget still held the function, Weak.click would survive
    // it.
    lua.FullGC();
    EXPECT_EQ(Eval("Weak.click == nil"), Value(true));
}

}  // namespace
}  // namespace widgettest
