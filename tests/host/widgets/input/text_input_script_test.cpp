/*
 * Runs a Lua script against a live input field and its rich text, to show that scripts can set
 * members, call methods and find the component classes as globals. A Lua assert that fails
 * surfaces as a failed call, so the script's own checks and the two values it returns are both
 * reported on the C++ side.
 */
#include <gtest/gtest.h>

#include "host/widgets/input/input.h"
#include "platform/core/scene_object.h"
#include "platform/ui/ui.h"
#include "tests/platform/lua/lua_fixture.h"

namespace {

using platform::reflect::Value;

// Registers the classes before the Lua state binds them.
struct Registered {
    Registered() { widgets::input::RegisterClasses(); }
};

// Bases are constructed in the order listed, so Registered has to stay ahead of LuaTest.
class InputScripts : public Registered, public luatest::LuaTest {};

TEST_F(InputScripts, ScriptsReachTheClassesAndTheirMembers) {
    platform::SceneObject* o = platform::SceneObject::Create("field");
    auto* field = o->AddComponent<HyperInput>();
    field->textComponent = platform::SceneObject::Create("Text", o)->AddComponent<platform::ui::Text>();
    auto* rich = platform::SceneObject::Create("rich", o)->AddComponent<HyperText>();
    o->AddComponent<UIInputFieldFilterEmoji>();
    o->AddComponent<UIInputOnFocus>();

    // Inside the raw string \1 reaches Lua untouched and becomes the character with code 1, which
    // must be missing from field.text afterwards.
    Run(R"(
        function Check(field, rich)
            field.textToShow = rich
            assert(field.textToShow == rich)
            field:AppendMsg("a<luck>")
            field:ForceAppend("b\1")
            assert(field.text == "a<luck>b")
            return rich.text, UIInputFieldFilterEmoji ~= nil and UIInputOnFocus ~= nil
        end)");
    const Value args[] = {Value(field), Value(rich)};
    auto r = lua.CallFunction("Check", args);
    ASSERT_TRUE(r && r->Ok()) << (r && !r->Ok() ? r->Failure().Text() : "");
    EXPECT_EQ(r->Results().at(0), Value("a<luck>"));
    EXPECT_EQ(r->Results().at(1), Value(true));
    EXPECT_EQ(field->GetText(), "a<luck>b");
}

}  // namespace
