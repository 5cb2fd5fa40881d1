/*
 * Drives the layout and following components from a Lua script, to show that their members can be
 * read, written and called by name. The C++ side builds a small object tree, the script defines a
 * Check function, and the components go in as its arguments. Failures inside the script surface as
 * a failed call, while its return values and one field written by it are checked back in C++.
 */
#include <gtest/gtest.h>

#include "host/widgets/scroll/scroll.h"
#include "platform/core/scene_object.h"
#include "platform/ui/ui.h"
#include "tests/platform/lua/lua_fixture.h"

namespace {

using platform::reflect::Value;

// Registers the classes before the Lua state binds them.
struct Registered {
    Registered() { widgets::scroll::RegisterClasses(); }
};

// Base classes are constructed in the order they are listed, so Registered has to stay ahead of
// LuaTest for the classes to be known when the Lua state is set up.
class ScrollScripts : public Registered, public luatest::LuaTest {};

TEST_F(ScrollScripts, ScriptsReachTheClassesAndTheirMembers) {
    platform::SceneObject* root = platform::SceneObject::Create("root");
    platform::ui::EnsureElement(root)->SetSizeDelta({1000, 1000});
    platform::SceneObject* o = platform::SceneObject::Create("layout", root);
    platform::ui::EnsureElement(o);
    auto* layout = o->AddComponent<EnPreferredLayout>();
    auto* child = platform::ui::EnsureElement(platform::SceneObject::Create("child", o));
    // The width of 150 feeds the expected result: 150 + the left margin of 10 = 160.
    child->SetSizeDelta({150, 20});
    auto* follower = platform::SceneObject::Create("follower", root)->AddComponent<Following>();

    Run(R"(
        function Check(layout, child, follower)
            layout.is_reduce = true
            layout.left = 10
            layout.childSpacing = {0}
            layout:AddElt(child)
            assert(#layout.childElts == 1 and layout.childElts[1] == child)
            layout:Flush()
            local width = layout.m_rectTrans.sizeDelta.x
            layout:SetDirty()
            assert(layout.dirtyCount == 0 and not layout.setted)
            layout:RemoveElt(child)
            assert(#layout.childElts == 0)
            layout:Flush(false)
            assert(layout.dirtyCount == 1)

            follower.Target = child
            follower.LerpRate = 3
            assert(follower.Target == child and follower.target == child and follower.lerpRate == 3)
            return width, RectRatioFitter ~= nil and TextPlacementFitter ~= nil and UIDeviceOrientation ~= nil
                and AnchorPos ~= nil
        end)");
    const Value args[] = {Value(layout), Value(child), Value(follower)};
    // The script reads the width straight after the first flush, while the child is still in the
    // layout; it removes the child later.
    auto r = lua.CallFunction("Check", args);
    ASSERT_TRUE(r && r->Ok()) << (r && !r->Ok() ? r->Failure().Text() : "");
    EXPECT_EQ(r->Results().at(0), Value(160));
    EXPECT_EQ(r->Results().at(1), Value(true));
    // The script wrote this through the capitalised name, so the value must have arrived in the
    // field itself.
    EXPECT_EQ(follower->lerpRate, 3);
}

}  // namespace
