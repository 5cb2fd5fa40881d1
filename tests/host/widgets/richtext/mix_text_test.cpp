#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/host/widgets/richtext/richtext_fixture.h"

namespace {

using platform::SceneObject;
using platform::Vector3;
using richtexttest::RichTextTest;

using MixTextTest = RichTextTest;

Vector3 LocalPosition(const SceneObject* o) {
    return o->GetComponent<platform::ui::UiElement>()->LocalPosition();
}

// The mean of a quad of the text's mesh.
Vector3 QuadCentre(const MixText& t, int quad) {
    Vector3 sum;
    for (int k = 0; k < 4; ++k) sum += t.Mesh().Vertices()[std::size_t(quad * 4 + k)].position;
    return sum / 4.0f;
}

TEST_F(MixTextTest, TagsBecomeBoxesOfTheFontSize) {
    const struct {
        const char* name;
        const char* text;
        const char* displayed;
        std::set<int> indices;
    } cases[] = {
        {"a point between the numbers", "<2.0>", "<quad size=30 width=2.0>", {0}},
        {"boxes among words",
         "ab <1.5> c<10.25>",
         "ab <quad size=30 width=1.5> c<quad size=30 width=10.25>",
         {2, 4}},
        {"another character gives no valid width", "<1x5>", "<quad size=30 width=1x5>", {}},
        {"not a tag", "<12> <a.5> <1.5", "<12> <a.5> <1.5", {}},
        {"no tags", "plain", "plain", {}},
    };
    MixText* t = MakeText<MixText>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        t->SetText(c.text);
        EXPECT_EQ(t->GetText(), c.text);
        EXPECT_EQ(t->DisplayedText(), c.displayed);
        EXPECT_EQ(t->PlaceholderIndices(), c.indices);
    }
    EXPECT_EQ(t->PlaceHolder("<2.0>"), "<quad size=30 width=2.0>");
    EXPECT_EQ(t->PlaceHolder("2.0"), "2.0");
}

TEST_F(MixTextTest, ItemsArePlacedOnTheirBoxesInTheFirstLayout) {
    MixText* t = MakeText<MixText>();
    SceneObject* coin = SceneObject::Create("coin", t->Owner());
    SceneObject* gem = SceneObject::Create("gem", t->Owner());
    SceneObject* spare = SceneObject::Create("spare", t->Owner());
    for (SceneObject* o : {coin, gem, spare}) platform::ui::EnsureElement(o)->SetLocalPosition({-1, -1, 0});
    t->itemList = {coin, nullptr, gem, spare};
    t->SetText("win <1.5> and <1.0> or <2.0>");
    engine.Frames(1);

    // Quads: w i n [box] a n d [box] o r [box]; each item sits 0.18 of the font size below its centre.
    ASSERT_EQ(t->PlaceholderPoints().size(), 3u);
    const Vector3 drop(0, 0.18f * 30, 0);
    EXPECT_EQ(t->PlaceholderPoints()[0], QuadCentre(*t, 3) - drop);
    EXPECT_EQ(LocalPosition(coin), QuadCentre(*t, 3) - drop);
    EXPECT_EQ(LocalPosition(gem), QuadCentre(*t, 10) - drop);  // entry 1 is empty: box 1 stays empty
    EXPECT_EQ(LocalPosition(spare), Vector3(-1, -1, 0));       // more items than boxes

    // Later layouts keep the points current but leave the items alone.
    platform::ui::EnsureElement(coin)->SetLocalPosition({5, 5, 0});
    t->SetAlignment(platform::ui::TextAnchor::MiddleCenter);
    engine.Frames(1);
    EXPECT_EQ(t->PlaceholderPoints()[0], QuadCentre(*t, 3) - drop);
    EXPECT_EQ(LocalPosition(coin), Vector3(5, 5, 0));

    // A text without tags places nothing.
    t->SetText("plain");
    engine.Frames(1);
    EXPECT_TRUE(t->PlaceholderPoints().empty());
    EXPECT_EQ(LocalPosition(coin), Vector3(5, 5, 0));
}

TEST_F(MixTextTest, TagsGivenBeforeTheFontSizeAreRegeneratedAtStart) {
    SceneObject* o = SceneObject::Create("text", canvas);
    platform::ui::EnsureElement(o)->SetSizeDelta({600, 100});
    o->SetActive(false);
    MixText* t = o->AddComponent<MixText>();
    t->SetText("<1.5>");  // as a template gives it: before the font size
    t->SetFont(platform::ui::Font::Default());
    t->SetFontSize(40);
    o->SetActive(true);
    engine.Frames(1);
    EXPECT_EQ(t->DisplayedText(), "<quad size=40 width=1.5>");
    EXPECT_EQ(t->GetText(), "<1.5>");
}

}  // namespace
