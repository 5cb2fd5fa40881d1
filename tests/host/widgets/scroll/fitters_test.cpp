/*
 * Tests two components that resize their own element. RectRatioFitter takes a base size of 1334 by
 * 750 and a uniform scale with which it covers its parent; TextPlacementFitter takes the width its
 * text needs and shifts so that a chosen point of the box stays where it was. The latter has its
 * initial position and size on record as soon as it is created, so its settings go in through
 * MakeConfigured.
 */
#include <gtest/gtest.h>

#include "tests/host/widgets/scroll/scroll_fixture.h"

namespace {

using platform::Vector2;
using platform::Vector3;

class FittersTest : public scrolltest::ScrollTest {};

TEST_F(FittersTest, RectRatioFitterCoversItsParent) {
    const struct {
        Vector2 parent;
        bool fixedPivot;
        float scale;
    } cases[] = {
        {{1920, 1080}, true, 1.44f},  // max(1.439..., 1.44)
        {{1334, 750}, true, 1},
        {{750, 1334}, false, 1334.0f / 750.0f},
        {{667, 1000}, true, 1000.0f / 750.0f},
    };
    // The scale is the larger of width / 1334 and height / 750: a parent of 667 by 1000 gives
    // max(0.5, 1.333) = 1.333.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.parent.x << " by " << c.parent.y);
        platform::ui::UiElement* parent = MakeElement(c.parent);
        platform::ui::UiElement* e = MakeElement({10, 10}, parent->Owner());
        // Starts with stretched anchors, for which sizeDelta would be relative to the parent; the
        // fitter has to centre them for 1334 by 750 to be the real size.
        e->SetAnchorMin({0, 0});
        e->SetAnchorMax({1, 1});
        // Off centre, so that it shows whether FixedPivot replaced it.
        e->SetPivot({0, 1});
        e->Owner()->AddComponent<RectRatioFitter>()->FixedPivot = c.fixedPivot;
        engine.Frames(1);
        EXPECT_EQ(e->AnchorMin(), Vector2(0.5f, 0.5f));
        EXPECT_EQ(e->AnchorMax(), Vector2(0.5f, 0.5f));
        EXPECT_EQ(e->Pivot(), c.fixedPivot ? Vector2(0.5f, 0.5f) : Vector2(0, 1));
        EXPECT_EQ(e->SizeDelta(), Vector2(1334, 750));
        EXPECT_EQ(e->LocalScale(), Vector3(c.scale, c.scale, c.scale));
        // Covers the parent, fitting it exactly on one axis.
        const Vector2 covered{1334 * c.scale, 750 * c.scale};
        EXPECT_GE(covered.x, c.parent.x - 0.01f);
        EXPECT_GE(covered.y, c.parent.y - 0.01f);
        EXPECT_TRUE(std::abs(covered.x - c.parent.x) < 0.01f || std::abs(covered.y - c.parent.y) < 0.01f);
        platform::Destroy(parent->Owner());
    }
}

TEST_F(FittersTest, TextPlacementFitterWidensAboutItsFixedPoint) {
    const float kPlacements[] = {0, 0.5f, 1, 0.25f};
    for (float placement : kPlacements) {
        SCOPED_TRACE(placement);
        TextPlacementFitter* t =
            MakeConfigured<TextPlacementFitter>({100, 40}, nullptr, [&](TextPlacementFitter& t) {
                t.Owner()->GetComponent<platform::ui::UiElement>()->SetAnchoredPosition({30, 12});
                t.m_PlacementSetting = {placement, 0.5f};
                t.SetFont(platform::ui::Font::Default());
                t.SetFontSize(30);
                t.SetText("a text wider than the box");
            });
        EXPECT_EQ(t->oriPos, Vector2(30, 12));
        EXPECT_EQ(t->oriSize, Vector2(100, 40));
        engine.Frames(1);
        const float width = t->PreferredWidth();
        // A text that fitted into 100 would need no widening and prove nothing.
        ASSERT_GT(width, 100);
        platform::ui::UiElement* e = t->baseRT.Get();
        EXPECT_FLOAT_EQ(e->SizeDelta().x, width);
        EXPECT_EQ(e->SizeDelta().y, 40);
        // The point at `placement` across the initial box is where it was.
        const float before = 30 - 50 + placement * 100;
        // Left edge plus the share of the width. From the initial box, placement 0 holds x = 30 -
        // 50 = -20, placement 1 holds 80 and placement 0.25 holds 5.
        const float after = e->AnchoredPosition().x - width / 2 + placement * width;
        EXPECT_NEAR(after, before, 1e-3);
        EXPECT_EQ(e->AnchoredPosition().y, 12);
        platform::Destroy(t->Owner());
    }
}

}  // namespace
