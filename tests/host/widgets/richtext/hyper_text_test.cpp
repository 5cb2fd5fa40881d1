/*
 * Follows emoji tags such as <luck> through a rich text, from the source string to animated
 * objects. Setting the text replaces known tags by quad tags and notes which quads are
 * placeholders; the next frame lays the text out and records a centre for each placeholder; the
 * frame after that places copies of the prototype there. That is why the tests run two frames
 * before they look at the emoji. The copies are children of the text, are reused by its next text,
 * and go when it is destroyed.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/host/widgets/richtext/richtext_fixture.h"

namespace {

using platform::Handle;
using platform::SceneObject;
using platform::Vector3;
using platform::skeleton::SkeletonGraphic;
using richtexttest::RichTextTest;

using HyperTextTest = RichTextTest;

Vector3 LocalPosition(const SkeletonGraphic* emoji) {
    return emoji->Owner()->GetComponent<platform::ui::UiElement>()->LocalPosition();
}

Vector3 LocalScale(const SkeletonGraphic* emoji) {
    return emoji->Owner()->GetComponent<platform::ui::UiElement>()->LocalScale();
}

TEST_F(HyperTextTest, PlaceholderIndicesCountTheQuadsBeforeEachBox) {
    // An index is the number of quads drawn before the box. Spaces, line breaks and rich text tags
    // draw none, while a tag left as text draws one for each character: in "<lcuk>a<luck>" that is
    // 6 + 1, so the box is quad 7.
    const struct {
        const char* name;
        const char* text;
        bool prototype;
        std::set<int> indices;
        std::vector<std::string> names;
        const char* displayed;
    } cases[] = {
        {.name = "side by side",
         .text = "<luck><smile>",
         .prototype = true,
         .indices = {0, 1},
         .names = {"luck", "smile"},
         .displayed = "<quad size=30 width=4><quad size=30 width=1.6>"},
        {.name = "spaces are not counted",
         .text = "x <luck> y <smile>",
         .prototype = true,
         .indices = {1, 3},
         .names = {"luck", "smile"},
         .displayed = "x <quad size=30 width=4> y <quad size=30 width=1.6>"},
        {.name = "an unknown name stays as text",
         .text = "<lcuk>a<luck>",
         .prototype = true,
         .indices = {7},
         .names = {"luck"},
         .displayed = "<lcuk>a<quad size=30 width=4>"},
        {.name = "bold tags stay and make no quads",
         .text = "<b>x</b><luck>",
         .prototype = true,
         .indices = {1},
         .names = {"luck"},
         .displayed = "<b>x</b><quad size=30 width=4>"},
        {.name = "colour tags and closing tags never match",
         .text = "<color=#ff0000>ab</color>\n<smile>",
         .prototype = true,
         .indices = {2},
         .names = {"smile"},
         .displayed = "<color=#ff0000>ab</color>\n<quad size=30 width=1.6>"},
        {.name = "no prototype: tags stay, a literal quad tag is still a box",
         .text = "<luck> <quad size=10 width=1>",
         .prototype = false,
         .indices = {6},
         .names = {},
         .displayed = "<luck> <quad size=10 width=1>"},
    };
    // One text serves all the cases, so indices or names left over from the previous case would be
    // noticed.
    HyperText* t = MakeText<HyperText>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comes before SetText, because the tags are resolved against the prototype's animations
        // when the text is set.
        t->emojiProtype = c.prototype ? prototype : nullptr;
        t->SetText(c.text);
        // The source text stays as it was given; the quad tags appear in the displayed text alone.
        EXPECT_EQ(t->GetText(), c.text);
        EXPECT_EQ(t->DisplayedText(), c.displayed);
        // Indices and names are ready before a frame has run; the centres need the layout.
        EXPECT_EQ(t->PlaceholderIndices(), c.indices);
        EXPECT_EQ(t->EmojiNames(), c.names);

        // The layout agrees: a centre per box, on a quad whose uv0 is empty.
        engine.Frames(1);
        ASSERT_EQ(t->PlaceholderCentres().size(), c.indices.size());
        std::size_t k = 0;
        // The set iterates in ascending order, which is the order the centres are expected in.
        // Quad q owns vertices 4q to 4q + 3, so quad 7 has 28 to 31.
        for (int q : c.indices) {
            const auto& mesh = t->Mesh().Vertices();
            ASSERT_LE(std::size_t(q) * 4 + 4, mesh.size());
            Vector3 mean;
            for (int v = 0; v < 4; ++v) {
                // A quarter of each corner adds up to the middle of the quad.
                mean += mesh[std::size_t(q) * 4 + std::size_t(v)].position / 4.0f;
                EXPECT_EQ(mesh[std::size_t(q) * 4 + std::size_t(v)].uv0, platform::Vector4());
            }
            EXPECT_EQ(t->PlaceholderCentres()[k++], mean);
        }
    }
}

TEST_F(HyperTextTest, PlaceholderSizesInsideAndOutsideAnInputField) {
    // Inside an input field the large emoji shrinks to the line's size, from 120 to 30, with the
    // common width of 1.6. An unknown name or a tag without its closing bracket comes back
    // unchanged.
    const struct {
        const char* tag;
        const char* outside;
        const char* inside;
    } cases[] = {
        {"<luck>", "<quad size=30 width=4>", "<quad size=30 width=4>"},
        {"<halloween9>", "<quad size=120 width=1.21>", "<quad size=30 width=1.6>"},
        {"<smile>", "<quad size=30 width=1.6>", "<quad size=30 width=1.6>"},
        {"<missing>", "<missing>", "<missing>"},
        {"<luck", "<luck", "<luck"},
    };
    HyperText* outside = MakeText<HyperText>();
    SceneObject* field = SceneObject::Create("field", canvas);
    field->AddComponent<platform::ui::TextField>();
    // The text sits two levels below the field, so the search for it has to go beyond the direct
    // parent.
    HyperText* inside = MakeText<HyperText>(SceneObject::Create("mask", field));
    EXPECT_FALSE(outside->IsInInputField());
    EXPECT_TRUE(inside->IsInInputField());
    for (HyperText* t : {outside, inside}) {
        t->emojiProtype = prototype;
        EXPECT_EQ(t->GetVerticalOverflow(), platform::ui::VerticalWrapMode::Overflow);  // never truncated
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(outside->EmojiPlaceHolder(c.tag), c.outside);
        EXPECT_EQ(inside->EmojiPlaceHolder(c.tag), c.inside);
    }
}

TEST_F(HyperTextTest, EmojiArePlacedOnTheFrameAfterTheLayout) {
    HyperText* t = MakeText<HyperText>();
    t->emojiProtype = prototype;
    t->SetText("a <luck> b <halloween9>");
    engine.Frames(1);  // laid out: centres recorded
    ASSERT_EQ(t->PlaceholderCentres().size(), 2u);
    // The layout alone creates nothing; the objects come with the next frame.
    EXPECT_TRUE(t->Emoji().empty());
    engine.Frames(1);
    ASSERT_EQ(t->Emoji().size(), 2u);

    const SkeletonGraphic* luck = t->Emoji()[0].Get();
    const SkeletonGraphic* big = t->Emoji()[1].Get();
    ASSERT_TRUE(luck && big);
    EXPECT_EQ(luck->Owner()->Parent(), t->Owner());
    EXPECT_TRUE(luck->Owner()->IsActiveSelf());
    EXPECT_EQ(LocalPosition(luck), t->PlaceholderCentres()[0]);
    // The large emoji sits 15 below the centre of its box.
    EXPECT_EQ(LocalPosition(big), t->PlaceholderCentres()[1] + Vector3(0, -15, 0));
    // 30 / 50 = 0.6.
    EXPECT_EQ(LocalScale(luck), Vector3(0.6f, 0.6f, 0.6f));  // font size 30 at scale 1 for size 50
    // At the same font size the large emoji is 0.72 / 0.6 = 1.2 times the scale of the other.
    EXPECT_EQ(LocalScale(big), Vector3(0.72f, 0.72f, 0.72f));
    EXPECT_EQ(const_cast<SkeletonGraphic*>(luck)->State().CurrentAnimationName(0), "luck");
    EXPECT_TRUE(const_cast<SkeletonGraphic*>(luck)->State().GetCurrent(0)->loop);
    EXPECT_EQ(const_cast<SkeletonGraphic*>(big)->State().CurrentAnimationName(0), "halloween9");

    // Laid out again (a wider rectangle): the emoji stay until the next text.
    const Vector3 before = LocalPosition(luck);
    t->Owner()->GetComponent<platform::ui::UiElement>()->SetSizeDelta({800, 100});
    // Two frames, one for the new layout and one in which emoji would be placed, so a move would
    // have happened by now.
    engine.Frames(2);
    EXPECT_EQ(LocalPosition(luck), before);
}

TEST_F(HyperTextTest, EmojiAreReusedAcrossTextsAndDestroyedWithTheirText) {
    HyperText* t = MakeText<HyperText>();
    t->emojiProtype = prototype;
    t->SetText("<luck><smile>");
    engine.Frames(2);
    ASSERT_EQ(t->Emoji().size(), 2u);
    // A handle tests false once its object is destroyed, so these can be kept and queried after
    // the text has dropped them.
    const Handle<SkeletonGraphic> first = t->Emoji()[0], second = t->Emoji()[1];

    // Fewer: the first object is reused (now smiling), the rest destroyed.
    t->SetText("<smile>");
    engine.Frames(2);
    ASSERT_EQ(t->Emoji().size(), 1u);
    EXPECT_EQ(t->Emoji()[0], first);
    EXPECT_EQ(first->State().CurrentAnimationName(0), "smile");
    EXPECT_FALSE(second);

    // More: the kept one first, then new copies.
    t->SetText("<luck><luck><Love>");
    engine.Frames(2);
    ASSERT_EQ(t->Emoji().size(), 3u);
    EXPECT_EQ(t->Emoji()[0], first);
    // The text has no children besides its emoji, so a count of 3 shows that no earlier copy was
    // left behind.
    EXPECT_EQ(t->Owner()->ChildCount(), 3);

    // One destroyed from outside is not reused.
    platform::Destroy(t->Emoji()[1]->Owner());
    // The list still has a dead handle at index 1 here. Two emoji are needed again, and the second
    // must be a live object instead of that entry.
    t->SetText("<luck><smile>");
    engine.Frames(2);
    ASSERT_EQ(t->Emoji().size(), 2u);
    EXPECT_EQ(t->Emoji()[0], first);
    EXPECT_TRUE(t->Emoji()[1]);

    // A text without emoji, even one with nothing to draw, takes them all away.
    const std::vector<Handle<SkeletonGraphic>> shown = t->Emoji();
    t->SetText("");
    engine.Frames(2);
    EXPECT_TRUE(t->Emoji().empty());
    for (const auto& e : shown) EXPECT_FALSE(e);

    // Destroying the text destroys its emoji.
    t->SetText("<luck>");
    engine.Frames(2);
    ASSERT_EQ(t->Emoji().size(), 1u);
    const Handle<SkeletonGraphic> last = t->Emoji()[0];
    platform::Destroy(t->Owner());
    // No frame runs in between: the emoji goes together with its parent.
    EXPECT_FALSE(last);
}

TEST_F(HyperTextTest, AMissingAnimationPlaysLaughAndNoPrototypeMakesNoEmoji) {
    HyperText* t = MakeText<HyperText>();
    t->emojiProtype = prototype;
    engine.Frames(1);
    t->SetText("<smile>");
    // The prototype changes after the text was generated.
    auto other = Skeleton({"laugh", "luck"});
    // The tag was accepted while the prototype could still play smile, so a box is waiting for it.
    // When the emoji is placed, the new skeleton data has no smile and laugh is played in its
    // place.
    prototype->skeletonData = other.get();
    engine.Frames(2);
    ASSERT_EQ(t->Emoji().size(), 1u);
    EXPECT_EQ(t->Emoji()[0]->State().CurrentAnimationName(0), "laugh");

    HyperText* plain = MakeText<HyperText>();
    // With no prototype set, the tag stays ordinary text, so there are no names, no emoji and no
    // child objects.
    plain->SetText("<luck>");
    engine.Frames(2);
    EXPECT_TRUE(plain->EmojiNames().empty());
    EXPECT_TRUE(plain->Emoji().empty());
    EXPECT_EQ(plain->Owner()->ChildCount(), 0);
}

}  // namespace

namespace {

// Cloning a text clones its emoji children too, and the copy has to list those as its own.
// Otherwise it would drive the original's emoji, or leave the cloned ones standing beside new
// ones.
TEST_F(HyperTextTest, ACopyTakesOverItsCopiedEmoji) {
    HyperText* t = MakeText<HyperText>();
    t->emojiProtype = prototype;
    t->SetText("<luck> <smile>");
    engine.Frames(2);
    SceneObject* copyObject = platform::Clone(*t->Owner(), canvas);
    ASSERT_NE(copyObject, nullptr);
    HyperText* copy = copyObject->GetComponent<HyperText>();
    EXPECT_EQ(copy->GetText(), "<luck> <smile>");
    ASSERT_EQ(copy->Emoji().size(), 2u);
    // The parent tells the two sets apart: the copy's list must point at its own children.
    for (const auto& e : copy->Emoji()) EXPECT_EQ(e->Owner()->Parent(), copyObject);

    copy->SetText("<Love>");
    engine.Frames(2);
    // One of the two cloned emoji is reused and the other destroyed. Had the copy not known about
    // them, they would remain beside a new one and the count would be 3.
    EXPECT_EQ(copyObject->ChildCount(), 1);
    EXPECT_EQ(t->Owner()->ChildCount(), 2);  // the original's own are untouched
}

}  // namespace
