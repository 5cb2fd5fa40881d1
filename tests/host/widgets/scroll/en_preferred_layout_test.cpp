/*
 * Exercises EnPreferredLayout, which sizes its own element along one axis from its listed
 * children, the gaps between them and its margins, and can place the children too. Layouts are
 * built through Make, which fills in the fields before creation, because the gap list is completed
 * and the first flush is done at that point. After that the tests change children or fields and
 * either call Flush or run frames. In the frames, dirtyCount and setted tell whether a change is
 * still picked up.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/host/widgets/scroll/scroll_fixture.h"

namespace {

using platform::Handle;
using platform::SceneObject;
using platform::Vector2;
using platform::ui::UiElement;

class EnPreferredLayoutTest : public scrolltest::ScrollTest {
protected:
    // A layout of `size` under `parent` (a 1000 by 1000 element when null) whose children have the given
    // sizes along the axis; `configure` sets its fields before it is created.
    template <class F>
    EnPreferredLayout* Make(Vector2 size, const std::vector<float>& sizes, int type, F configure,
                            SceneObject* parent = nullptr) {
        // A layout without a parent does not flush, so there has to be one; the table tests
        // destroy it again through Owner()->Parent().
        if (!parent) parent = MakeElement({1000, 1000})->Owner();
        // The children need the layout's object as their parent, so they are made inside the
        // callback. The caller's configure runs last and can therefore reach into childElts.
        return MakeConfigured<EnPreferredLayout>(size, parent, [&](EnPreferredLayout& l) {
            l.layoutType = type;
            for (float s : sizes)
                l.childElts.push_back(MakeElement(
                    type == EnPreferredLayout::kRow ? Vector2(s, 20) : Vector2(20, s), l.Owner()));
            configure(l);
        });
    }
    static Vector2 Size(const EnPreferredLayout* l) { return l->m_rectTrans->Size(); }
};

// For the plain row the width is 10 + 50 + 5 + 60 + 5 + 70 + 10 = 210, and the children start at
// 10, 10 + 50 + 5 = 65 and 65 + 60 + 5 = 130. The other axis keeps its 100.
TEST_F(EnPreferredLayoutTest, RowsAndColumnsAddChildrenGapsAndMargins) {
    const struct {
        const char* name;
        int type;
        std::vector<float> sizes;
        int inactive;  // index of a child made inactive, or -1
        float scale;   // of the second child, along the axis
        Vector2 expectedSize;
        std::vector<float> expectedAt;  // each child's anchored x (row) or y (column)
    } cases[] = {
        {"row", EnPreferredLayout::kRow, {50, 60, 70}, -1, 1, {210, 100}, {10, 65, 130}},
        {"row with the first child inactive",
         EnPreferredLayout::kRow,
         {50, 60, 70},
         0,
         1,
         {155, 100},
         {0, 10, 75}},
        {"row with the middle child inactive",
         EnPreferredLayout::kRow,
         {50, 60, 70},
         1,
         1,
         {145, 100},
         {10, 0, 65}},
        {"row with a scaled child", EnPreferredLayout::kRow, {50, 60, 70}, -1, 2, {270, 100}, {10, 65, 190}},
        {"column", EnPreferredLayout::kColumn, {50, 60, 70}, -1, 1, {100, 210}, {-10, -65, -130}},
        {"other types lay out nothing", 2, {50, 60, 700}, -1, 1, {100, 100}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnPreferredLayout* l = Make({100, 100}, c.sizes, c.type, [&](EnPreferredLayout& l) {
            l.left = l.right = l.upper = l.lower = 10;
            l.spacing = 5;
            l.align = true;
            // An inactive child takes no room and is not moved, so it stays at 0. Without the
            // middle one the width is 10 + 50 + 5 + 70 + 10 = 145. Without the first, the second
            // child starts right at the margin with no gap before it: 10 + 60 + 5 + 70 + 10 = 155.
            if (c.inactive >= 0) l.childElts[std::size_t(c.inactive)]->Owner()->SetActive(false);
            // Scale counts towards the size: at 2 the child of 60 takes 120, which moves the third
            // child to 65 + 120 + 5 = 190 and widens the row to 270.
            l.childElts[1]->SetLocalScale(c.type == EnPreferredLayout::kRow
                                              ? platform::Vector3(c.scale, 1, 1)
                                              : platform::Vector3(1, c.scale, 1));
        });
        EXPECT_EQ(Size(l), c.expectedSize);
        for (std::size_t i = 0; i < c.expectedAt.size(); ++i) {
            const Vector2 at = l->childElts[i]->AnchoredPosition();
            // Columns run downwards from the top, so their expected y values are negative.
            EXPECT_EQ(c.type == EnPreferredLayout::kColumn ? at.y : at.x, c.expectedAt[i]) << i;
        }
        platform::Destroy(l->Owner()->Parent());
    }
}

// Entry i is the gap in front of child i, which is why a list that is too short gets a 0 at its
// head. If it is still short of the three children after that, `spacing` fills the end: {7} gives
// {0, 7, 5}.
TEST_F(EnPreferredLayoutTest, FillsTheGapsAtCreation) {
    const struct {
        std::vector<float> given;
        std::vector<float> expected;
    } cases[] = {
        {{}, {0, 5, 5}},         // a 0 for the first child, then `spacing`
        {{7}, {0, 7, 5}},        // the 0 goes in front of what was given
        {{1, 2}, {0, 1, 2}},     // one short: the 0 alone
        {{1, 2, 3}, {1, 2, 3}},  // long enough: kept
        {{1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.given.size() << " given");
        EnPreferredLayout* l =
            Make({10, 10}, {10, 10, 10}, EnPreferredLayout::kRow, [&](EnPreferredLayout& l) {
                l.spacing = 5;
                l.childSpacing = c.given;
            });
        EXPECT_EQ(l->childSpacing, c.expected);
        platform::Destroy(l->Owner()->Parent());
    }
}

// Without is_reduce the element is resized only when the content exceeds preferredWidth, here the
// 300 measured at creation: 210 leaves it alone and 400 widens it. With is_reduce the content
// alone decides, so 210 shrinks it.
TEST_F(EnPreferredLayoutTest, GrowsOnlyUnlessReducing) {
    const struct {
        bool reduce;
        float content;  // the one child's width
        float expected;
    } cases[] = {{false, 210, 300}, {true, 210, 210}, {false, 400, 400}, {true, 400, 400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "reduce " << c.reduce << ", content " << c.content);
        EnPreferredLayout* l = Make({300, 40}, {c.content}, EnPreferredLayout::kRow,
                                    [&](EnPreferredLayout& l) { l.is_reduce = c.reduce; });
        EXPECT_EQ(l->oriWidth, 300);
        EXPECT_EQ(l->preferredWidth, 300);
        EXPECT_EQ(Size(l), Vector2(c.expected, 40));  // a row leaves the height alone
        platform::Destroy(l->Owner()->Parent());
    }
}

TEST_F(EnPreferredLayoutTest, FlushesInThreeFramesAfterAResetAndThenRests) {
    EnPreferredLayout* l =
        Make({10, 10}, {50}, EnPreferredLayout::kRow, [](EnPreferredLayout& l) { l.is_reduce = true; });
    UiElement* child = l->childElts[0].Get();
    EXPECT_EQ(l->dirtyCount, 1);  // the flush at creation
    // The child keeps changing; the layout follows it for the settling frames only.
    std::vector<float> widths;
    for (int frame = 0; frame < 4; ++frame) {
        child->SetSizeDelta({float(60 + 10 * frame), 20});
        engine.Frames(1);
        widths.push_back(Size(l).x);
    }
    // Creation used up one of the three flushes, so two frames follow the child, to 60 and 70; its
    // later widths of 80 and 90 go unnoticed.
    EXPECT_EQ(widths, (std::vector<float>{60, 70, 70, 70}));
    EXPECT_TRUE(l->setted);
    EXPECT_EQ(l->dirtyCount, 3);

    l->SetDirty();
    widths.clear();
    for (int frame = 0; frame < 4; ++frame) {
        child->SetSizeDelta({float(100 + 10 * frame), 20});
        engine.Frames(1);
        widths.push_back(Size(l).x);
    }
    // SetDirty puts the count back to 0, which gives three frames this time: 100, 110 and 120 are
    // followed, 130 is not.
    EXPECT_EQ(widths, (std::vector<float>{100, 110, 120, 120}));

    l->alwaysDirty = true;
    l->Flush();  // manual: the settling restarts
    EXPECT_FALSE(l->setted);
    // More frames than settling needs: with alwaysDirty the layout still does not come to rest.
    for (int frame = 0; frame < 5; ++frame) engine.Frames(1);
    EXPECT_FALSE(l->setted);
    EXPECT_EQ(l->dirtyCount, 0);
}

TEST_F(EnPreferredLayoutTest, SetDirtyRestoresThePreferredSizeMeasuredAtCreation) {
    EnPreferredLayout* l = Make({100, 40}, {50}, EnPreferredLayout::kRow, [](EnPreferredLayout&) {});
    l->preferredWidth = 500;
    l->childElts[0]->SetSizeDelta({300, 20});
    l->Flush();
    // The width is not raised to 500 either: preferredWidth is a threshold for the content to
    // pass, not a size that gets applied.
    EXPECT_EQ(Size(l).x, 100);  // 300 is below the preferred 500
    l->SetDirty();
    EXPECT_EQ(l->preferredWidth, 100);
    EXPECT_EQ(l->dirtyCount, 0);
    // With the threshold back at 100, the same content of 300 now passes it.
    l->Flush(false);
    EXPECT_EQ(Size(l).x, 300);
}

TEST_F(EnPreferredLayoutTest, TextChildrenTakeTheirPreferredSize) {
    EnPreferredLayout* l = Make({10, 10}, {}, EnPreferredLayout::kRow, [](EnPreferredLayout&) {});
    auto* text = MakeElement({5, 30}, l->Owner())->Owner()->AddComponent<platform::ui::Text>();
    text->SetFont(platform::ui::Font::Default());
    text->SetFontSize(30);
    text->SetHorizontalOverflow(platform::ui::HorizontalWrapMode::Overflow);
    text->SetText("wide text");
    const float preferred = text->PreferredWidth();
    // Well above the text element's own 5 and the layout's 10, so neither width can be mistaken
    // for the preferred one below.
    ASSERT_GT(preferred, 50);
    l->AddElt(text->Owner()->GetComponent<UiElement>());
    l->Flush();
    EXPECT_FLOAT_EQ(text->Owner()->GetComponent<UiElement>()->SizeDelta().x, preferred);
    EXPECT_FLOAT_EQ(Size(l).x, preferred);

    // The type is read at each flush, so a change after creation takes effect with the next one.
    l->layoutType = EnPreferredLayout::kColumn;
    l->Flush();
    EXPECT_FLOAT_EQ(Size(l).y, text->PreferredHeight());
}

TEST_F(EnPreferredLayoutTest, AddEltAndRemoveEltChangeTheListOnly) {
    EnPreferredLayout* l = Make({10, 10}, {50, 60}, EnPreferredLayout::kRow, [](EnPreferredLayout& l) {
        l.spacing = 5;
        l.is_reduce = true;
    });
    // 50 + 5 + 60, with no margins set.
    EXPECT_EQ(Size(l).x, 115);
    UiElement* extra = MakeElement({70, 20}, l->Owner());
    // Forced on, to show that AddElt clears it and so makes the layout settle again.
    l->setted = true;
    l->AddElt(extra);
    l->AddElt(extra);  // listed once
    EXPECT_FALSE(l->setted);
    EXPECT_EQ(l->childElts.size(), 3u);
    EXPECT_EQ(l->childSpacing.size(), 2u);
    l->Flush();
    // The gap list still has two entries for three children: 50 + 5 + 60 + 5 + 70 = 190.
    EXPECT_EQ(Size(l).x, 190);  // the added child takes `spacing` as its gap

    l->RemoveElt(l->childElts[0]);
    EXPECT_EQ(l->childElts.size(), 2u);
    // Gaps belong to positions, not to children, and RemoveElt leaves them as they are. The child
    // of 70 is now second and takes the 5 that used to stand in front of the 60.
    EXPECT_EQ(l->childSpacing, (std::vector<float>{0, 5}));
    l->Flush();
    EXPECT_EQ(Size(l).x, 135);  // 60, then the second entry's gap 5, then 70

    platform::Destroy(extra->Owner());  // a destroyed child is skipped
    l->Flush();
    // The width can fall back to 60 because this layout was made with is_reduce.
    EXPECT_EQ(Size(l).x, 60);
}

TEST_F(EnPreferredLayoutTest, FlushesItsParentLayoutFirstAndMakesTheParentRowRemeasure) {
    // outer: a row holding `inner`; inner: a row holding one child. Both grow to their content.
    SceneObject* holder = MakeElement({1000, 100})->Owner();
    // Spare width must not be shared out among the children, or the distances below would not
    // follow from the two widths alone.
    holder->AddComponent<platform::ui::RowLayout>()->childForceExpandWidth = false;
    EnPreferredLayout* inner = Make(
        {10, 10}, {80}, EnPreferredLayout::kRow, [](EnPreferredLayout&) {}, holder);
    UiElement* sibling = MakeElement({30, 30}, holder);
    engine.Frames(1);  // the row places inner and the sibling
    // Measured from centre to centre: half of inner's 80 plus half of the sibling's 30 is 55. Once
    // inner is 200 wide it is 100 + 15 = 115.
    EXPECT_FLOAT_EQ(sibling->LocalPosition().x - inner->m_rectTrans->LocalPosition().x, 55);

    EnPreferredLayout* outer = Make({10, 10}, {}, EnPreferredLayout::kRow, [](EnPreferredLayout&) {});
    inner->parentLayout = outer;
    // No frame runs from here on, so outer is flushed only through inner's parentLayout.
    outer->AddElt(inner->m_rectTrans);
    inner->childElts[0]->SetSizeDelta({200, 20});
    inner->Flush();
    // The parent row moved the sibling at once; outer flushed first, so it saw inner's old width.
    EXPECT_FLOAT_EQ(sibling->LocalPosition().x - inner->m_rectTrans->LocalPosition().x, 115);
    EXPECT_EQ(Size(outer).x, 80);
    // Since the parent goes first, one flush does not carry a change upwards; this second one lets
    // outer see the 200 that inner reached in the first.
    inner->Flush();
    EXPECT_EQ(Size(outer).x, 200);

    outer->parentLayout = inner;  // a loop ends instead of recursing
    inner->Flush();
    EXPECT_EQ(Size(inner).x, 200);
}

TEST_F(EnPreferredLayoutTest, DoesNothingWhenOffOrWithoutAParent) {
    EnPreferredLayout* l = Make({10, 10}, {50}, EnPreferredLayout::kRow, [](EnPreferredLayout&) {});
    l->childElts[0]->SetSizeDelta({90, 20});
    l->SetEnabled(false);
    l->Flush();
    EXPECT_EQ(Size(l).x, 50);
    // Enabled again, so that the missing parent alone has to hold back the next flush.
    l->SetEnabled(true);
    l->Owner()->SetParent(nullptr);
    l->Flush();
    EXPECT_EQ(Size(l).x, 50);
    // Still the 1 from the flush at creation: the refused calls leave the settling count alone as
    // well.
    EXPECT_EQ(l->dirtyCount, 1);
}

}  // namespace
