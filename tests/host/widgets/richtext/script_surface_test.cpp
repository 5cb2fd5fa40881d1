/*
 * Drives the rich-text components from a Lua chunk to check that scripts can read and write their
 * fields and call their methods. The components are built in C++ on a canvas and passed to the
 * script's Check function as arguments. Its results, and one of the components, are then checked
 * on the C++ side, so a write made in Lua has to reach the same object. The classes must be
 * registered before the Lua state exists, which the fixture ensures through the order of its
 * bases.
 */
#include <gtest/gtest.h>

#include "tests/host/widgets/richtext/richtext_fixture.h"
#include "tests/platform/lua/lua_fixture.h"

namespace {

using platform::reflect::Value;

// Registers the classes before the Lua state binds them.
struct Registered {
    Registered() { widgets::richtext::RegisterClasses(); }
};

// Bases are constructed in the order listed, so Registered must stay in front of LuaTest.
class RichTextScripts : public Registered, public luatest::LuaTest {};

TEST_F(RichTextScripts, ScriptsReachTheClassesAndTheirMembers) {
    platform::reflect::InstallComponentCloner();
    platform::SceneObject* canvas = platform::SceneObject::Create("canvas");
    canvas->AddComponent<platform::ui::Canvas>();
    auto data = std::make_unique<platform::skeleton::SkeletonData>(
        "emoji", std::vector<platform::skeleton::Animation>{{"laugh", 1}, {"luck", 1}});
    platform::SceneObject* proto = platform::SceneObject::Create("emoji", canvas);
    auto* graphic = proto->AddComponent<platform::skeleton::SkeletonGraphic>();
    // The graphic is given a raw pointer; data remains the owner and lives until the test body
    // ends.
    graphic->skeletonData = data.get();
    auto* hyper = platform::SceneObject::Create("hyper", canvas)->AddComponent<HyperText>();
    auto* mix = platform::SceneObject::Create("mix", canvas)->AddComponent<MixText>();
    auto* fit = platform::SceneObject::Create("fit", canvas)->AddComponent<SizeFitTTF>();
    auto* item = platform::SceneObject::Create("coin", canvas);
    // The script expects "size=30" in its quad strings, so this size and those strings must change
    // together.
    for (platform::ui::Text* t : std::initializer_list<platform::ui::Text*>{hyper, mix, fit})
        t->SetFontSize(30);

    Run(R"(
        function Check(hyper, proto, mix, fit, item)
            assert(HyperText.sizeScale == 50 and HyperText.bigWidth == 4)
            hyper.emojiProtype = proto
            hyper.text = "a<luck>"
            assert(hyper.text == "a<luck>")
            assert(hyper:EmojiPlaceHolder("<luck>") == "<quad size=30 width=4>")
            assert(hyper:GenerateText("<nope>") == "<nope>")
            assert(hyper.emojiProtype == proto)

            mix:SetText("<1.5>")
            assert(mix.text == "<1.5>")
            assert(mix:PlaceHolder("<2.0>") == "<quad size=30 width=2.0>")
            assert(mix:GenerateText("x") == "x")
            mix.itemList = {item}
            assert(#mix.itemList == 1 and mix.itemList[1] == item)

            fit.MaxScale = 0.5
            fit.text = "abc"
            return fit.text, fit.MaxScale, EmojiText ~= nil
        end)");
    const Value args[] = {Value(hyper), Value(graphic), Value(mix), Value(fit), Value(item)};
    auto r = lua.CallFunction("Check", args);
    // A Lua assert that fails ends up here as a failed result, and its text is printed; r itself
    // may be empty, hence the test before it is used.
    ASSERT_TRUE(r && r->Ok()) << (r && !r->Ok() ? r->Failure().Text() : "");
    EXPECT_EQ(r->Results().at(0), Value("abc"));
    EXPECT_EQ(r->Results().at(1), Value(0.5));
    EXPECT_EQ(r->Results().at(2), Value(true));
    EXPECT_EQ(fit->GetText(), "abc");
}

}  // namespace
