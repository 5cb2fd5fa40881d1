/*
 * Checks how SizeFitTTF scales a text uniformly to stay within a maximum width while the element's
 * width follows the preferred width. One test sets the limits by hand and runs several cases on
 * the same text; the other lets the first fit take the maximum from the element.
 */
#include <gtest/gtest.h>

#include "tests/host/widgets/richtext/richtext_fixture.h"

namespace {

using platform::Vector3;
using richtexttest::RichTextTest;

using SizeFitTTFTest = RichTextTest;

TEST_F(SizeFitTTFTest, ShrinksToItsMaximumWidthAndNeverGrowsPastItsMaximumScale) {
    SizeFitTTF* t = MakeText<SizeFitTTF>();
    platform::ui::UiElement* e = t->Owner()->GetComponent<platform::ui::UiElement>();
    t->SetText("WWWW");
    const float wide = t->PreferredWidth();
    ASSERT_GT(wide, 0);

    // The expected scale is the smaller of maxScale and maxWidth / preferred width: min(1, 0.5) =
    // 0.5, and min(0.8, 2) = 0.8.
    const struct {
        const char* name;
        float maxWidth;
        float maxScale;
        const char* text;
        float scale;
    } cases[] = {
        {"narrower than the maximum: never enlarged", wide * 2, 1, "WWWW", 1},
        {"twice as wide as the maximum", wide / 2, 1, "WWWW", 0.5f},
        {"a smaller maximum scale", wide * 2, 0.8f, "WWWW", 0.8f},
        {"empty: no width, the maximum scale", wide / 2, 1, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        t->MaxWidth = c.maxWidth;
        t->MaxScale = c.maxScale;
        // Set after the limits: the fit is checked right away without a frame, and must happen
        // even when the text is the same as in the previous case.
        t->SetText(c.text);
        EXPECT_EQ(t->GetText(), c.text);
        EXPECT_FLOAT_EQ(e->LocalScale().x, c.scale);
        EXPECT_EQ(e->LocalScale(), Vector3(c.scale, c.scale, c.scale));
        EXPECT_FLOAT_EQ(e->SizeDelta().x, t->PreferredWidth());
        EXPECT_FLOAT_EQ(e->SizeDelta().y, 100);
    }
}

TEST_F(SizeFitTTFTest, ANegativeMaximumIsTheWidthAtTheFirstFit) {
    SizeFitTTF* t = MakeText<SizeFitTTF>();  // 600 wide
    platform::ui::UiElement* e = t->Owner()->GetComponent<platform::ui::UiElement>();
    engine.Frames(1);  // the fit at start
    EXPECT_FLOAT_EQ(t->MaxWidth, 600);
    // There is no text yet, so the fitted width is 0; the 600 was taken before it was overwritten.
    EXPECT_FLOAT_EQ(e->SizeDelta().x, 0);

    std::string text;
    // Stops just above 1200, twice the maximum of 600, so the expected scale is a little below
    // 0.5.
    while (t->PreferredWidth() <= 1200) {
        text += "W";
        t->SetDisplayedText(text);
    }
    t->SetText(text);
    EXPECT_FLOAT_EQ(e->LocalScale().x, 600 / t->PreferredWidth());
    t->SetText("W");
    EXPECT_FLOAT_EQ(e->LocalScale().x, 1);
}

}  // namespace
