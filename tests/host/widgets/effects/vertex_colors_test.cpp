// Vertex colour modifiers: gradient colours per vertex over a whole text or per glyph, alpha gradients and
// blends.

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

#include "host/widgets/effects/effects.h"
#include "platform/core/scene_object.h"
#include "platform/ui/ui.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::Color;
using platform::Color32;
using platform::SceneObject;
using platform::ui::MeshBuilder;
using platform::ui::UiVertex;
using namespace UiEffect;

// Two glyph quads: 0..10 wide and 10 high, and 30..40 wide and 20 high, both standing on y = 0.
MeshBuilder TwoGlyphs(Color32 color = {255, 255, 255, 255}) {
    // The quads share no vertices, so a fresh mesh holds 8, and a modified one 12.
    MeshBuilder b;
    // Each tuple gives one glyph's left, right and top. The gap and the unequal heights make the
    // bounds of the whole text, 0..40 by 0..20, differ from either glyph's own, which lets a test
    // tell the two gradient modes apart.
    for (const auto& [x0, x1, y1] : {std::tuple{0.0f, 10.0f, 10.0f}, std::tuple{30.0f, 40.0f, 20.0f}}) {
        const UiVertex quad[4] = {
            platform::ui::MakeVertex({x0, y1}, color, {}), platform::ui::MakeVertex({x1, y1}, color, {}),
            platform::ui::MakeVertex({x1, 0}, color, {}), platform::ui::MakeVertex({x0, 0}, color, {})};
        b.AddQuad(quad);
    }
    return b;
}

// The colour of the first vertex at (x, y).
Color32 ColorAt(const MeshBuilder& b, float x, float y) {
    // Exact float comparison works because callers pass the same literals the quads were built
    // from. In a triangle list two corners of each quad occur twice, and only the first match is
    // looked at.
    for (const UiVertex& v : b.Vertices())
        if (v.position.x == x && v.position.y == y) return v.color;
    // This failure is not fatal: the caller goes on with the default colour, so its other corners
    // are still checked.
    ADD_FAILURE() << "no vertex at " << x << ", " << y;
    return {};
}

// A mesh position and the colour a modifier must leave there; a list may name just the corners
// that matter to a case.
struct Corner {
    float x, y;
    Color32 expected;
};

class VertexColorsTest : public Corvix::test::EngineTest {
protected:
    template <class T>
    T* Add() {
        // The new object gets no graphic, only the modifier, so the mesh passed to ModifyMesh by
        // the test is the one under test.
        return SceneObject::Create("text")->AddComponent<T>();
    }
    static void Check(const MeshBuilder& b, std::initializer_list<Corner> corners) {
        // Two glyphs of two triangles make 2 x 6 vertices. A failed ASSERT leaves this helper
        // only, and the calling test carries on.
        ASSERT_EQ(b.VertexCount(), 12);  // rewritten as a triangle list
        for (const Corner& c : corners) {
            SCOPED_TRACE(testing::Message() << "at " << c.x << ", " << c.y);
            EXPECT_EQ(ColorAt(b, c.x, c.y), c.expected);
        }
    }
};

// The expected colour is the vertical blend times the horizontal blend, rounded per channel. At
// (10, 0) tv is 0 and th is 10 / 40 = 0.25, so the horizontal blend from white to 0.4 is 0.85, and
// blue becomes 0.85 x 255 = 216.75, stored as 217. The left colour is not set and acts as white.
TEST_F(VertexColorsTest, GradientSpansTheWholeTextOrEachGlyph) {
    auto* gradient = Add<GradientColor>();
    gradient->SetColorTop(Color::Red());
    gradient->SetColorBottom(Color::Blue());
    gradient->SetColorRight(Color(0.4f, 0.4f, 0.4f, 1));

    MeshBuilder whole = TwoGlyphs();
    gradient->ModifyMesh(whole);
    // tv over y 0..20 and th over x 0..40: the short glyph's top is half way up.
    Check(whole, {{0, 10, {128, 0, 128, 255}},
                  {10, 10, {108, 0, 108, 255}},
                  {10, 0, {0, 0, 217, 255}},
                  {0, 0, {0, 0, 255, 255}},
                  {30, 20, {140, 0, 0, 255}},
                  {40, 20, {102, 0, 0, 255}},
                  {40, 0, {0, 0, 102, 255}},
                  {30, 0, {0, 0, 140, 255}}});

    // The mode changes on a component that has already run, so the bounds must be worked out
    // afresh in each call. The point (10, 10) is now its glyph's right edge: th is 1 instead of
    // 0.25, and red is 0.4 x 255 = 102.
    gradient->SetSplitTextGradient(true);
    MeshBuilder split = TwoGlyphs();
    gradient->ModifyMesh(split);
    // Each glyph gets the whole gradient.
    Check(split, {{0, 10, {255, 0, 0, 255}},
                  {10, 10, {102, 0, 0, 255}},
                  {10, 0, {0, 0, 102, 255}},
                  {0, 0, {0, 0, 255, 255}},
                  {30, 20, {255, 0, 0, 255}},
                  {40, 20, {102, 0, 0, 255}},
                  {40, 0, {0, 0, 102, 255}},
                  {30, 0, {0, 0, 255, 255}}});

    gradient->SetSplitTextGradient(false);
    gradient->SetGradientOffsetVertical(3);  // clamped to 1: everything reads the top colour
    EXPECT_EQ(gradient->GetGradientOffsetVertical(), 1);
    // A white right side makes the horizontal factor 1 everywhere, leaving the vertical offset
    // alone to decide the colour.
    gradient->SetColorRight(Color::White());
    MeshBuilder shifted = TwoGlyphs(Color32(255, 255, 255, 100));
    gradient->ModifyMesh(shifted);
    Check(shifted, {{0, 0, {255, 0, 0, 100}}, {40, 20, {255, 0, 0, 100}}});  // vertex alpha times 1
}

TEST_F(VertexColorsTest, GradientEdgeCases) {
    auto* gradient = Add<GradientColor>();
    gradient->SetColorTop(Color::Red());
    gradient->SetColorBottom(Color::Blue());
    // With no vertices there are no bounds to measure, and the mesh must stay empty.
    MeshBuilder empty;
    gradient->ModifyMesh(empty);
    EXPECT_EQ(empty.VertexCount(), 0);

    // One flat row: tv is 0, the bottom colour, everywhere.
    MeshBuilder flat;
    // All four corners share y = 5, so the height is 0 and tv cannot come from a division by it.
    const UiVertex line[4] = {platform::ui::MakeVertex({0, 5}, {255, 255, 255, 255}, {}),
                              platform::ui::MakeVertex({10, 5}, {255, 255, 255, 255}, {}),
                              platform::ui::MakeVertex({10, 5}, {255, 255, 255, 255}, {}),
                              platform::ui::MakeVertex({0, 5}, {255, 255, 255, 255}, {})};
    flat.AddQuad(line);
    gradient->ModifyMesh(flat);
    for (const UiVertex& v : flat.Vertices()) EXPECT_EQ(v.color, Color32(0, 0, 255, 255));

    gradient->SetEnabled(false);  // disabled: untouched, still indexed quads
    MeshBuilder off = TwoGlyphs();
    // The mesh is passed in by hand, so the modifier itself has to honour the enabled flag.
    gradient->ModifyMesh(off);
    EXPECT_EQ(off.VertexCount(), 8);
    EXPECT_EQ(ColorAt(off, 0, 10), Color32(255, 255, 255, 255));
}

TEST_F(VertexColorsTest, GradientOverARealText) {
    SceneObject* o = SceneObject::Create("label");
    auto* text = o->AddComponent<platform::ui::Text>();
    text->SetFont(platform::ui::Font::Default());
    text->SetFontSize(40);
    text->Element()->SetSizeDelta({400, 100});
    text->SetText("ab");
    auto* gradient = o->AddComponent<GradientColor>();
    gradient->SetColorTop(Color::Red());
    gradient->SetColorBottom(Color::Blue());

    // Per glyph, each glyph's top row is red and its bottom row blue; over the whole text the shorter
    // "a" stops short of full red.
    for (const bool split : {true, false}) {
        SCOPED_TRACE(split ? "per glyph" : "whole text");
        gradient->SetSplitTextGradient(split);
        // Changing the mode only marks the graphic for rebuilding; the frame produces the mesh
        // read below.
        engine.Frames(1);
        const auto& vertices = text->Mesh().Vertices();
        ASSERT_EQ(vertices.size(), 12u);
        float aTop = -1e9f;
        // The first six vertices are the two triangles of "a". Its highest y is searched for,
        // because it depends on the font's metrics.
        for (int i = 0; i < 6; ++i) aTop = std::max(aTop, vertices[std::size_t(i)].position.y);
        for (int i = 0; i < 6; ++i) {
            const UiVertex& v = vertices[std::size_t(i)];
            if (v.position.y != aTop) continue;
            if (split)
                EXPECT_EQ(v.color, Color32(255, 0, 0, 255));
            else
                EXPECT_GT(v.color.b, 0);
        }
    }
}

TEST_F(VertexColorsTest, SettersRefreshOnlyOnChange) {
    SceneObject* o = SceneObject::Create("label");
    auto* graphic = o->AddComponent<platform::ui::Graphic>();
    auto* gradient = o->AddComponent<GradientColor>();
    auto* alpha = o->AddComponent<GradientAlpha>();
    auto* blend = o->AddComponent<BlendColor>();
    const struct {
        const char* name;
        // The first call sets the value already held, the second a different one. The rows share
        // their components, so each "same" value relies on no earlier row having changed that
        // property.
        std::function<void()> same, change;
    } cases[] = {
        {"colorTop", [&] { gradient->SetColorTop(Color::White()); },
         [&] { gradient->SetColorTop(Color::Red()); }},
        {"offset", [&] { gradient->SetGradientOffsetHorizontal(0); },
         [&] { gradient->SetGradientOffsetHorizontal(-0.5f); }},
        {"split", [&] { gradient->SetSplitTextGradient(false); },
         [&] { gradient->SetSplitTextGradient(true); }},
        {"alphaTop", [&] { alpha->SetAlphaTop(7); }, [&] { alpha->SetAlphaTop(0.5f); }},  // 7 clamps to 1
        {"blendMode", [&] { blend->SetBlendMode(BlendMode::Multiply); },
         [&] { blend->SetBlendMode(BlendMode::Override); }},
        {"color", [&] { blend->SetColor(Color::White()); }, [&] { blend->SetColor(Color::Green()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The frame clears the rebuild request left by the previous row's change; without it the
        // check that nothing is pending would fail from the second row on.
        engine.Frames(1);
        ASSERT_FALSE(graphic->NeedsRebuild());
        c.same();
        EXPECT_FALSE(graphic->NeedsRebuild());
        c.change();
        EXPECT_TRUE(graphic->NeedsRebuild());
    }
    EXPECT_EQ(gradient->GetGradientOffsetHorizontal(), -0.5f);
    // Alpha clamps at the lower end too, while the offset of -0.5 above is kept as it is.
    alpha->SetAlphaBottom(-3);
    EXPECT_EQ(alpha->GetAlphaBottom(), 0);
}

// Alpha is the vertical blend times the horizontal one, with unset sides at 1. At (40, 0) that is
// 0.25 x 0.5 x 255 = 31.875, stored as 31, where the colour gradient would round up to 32.
TEST_F(VertexColorsTest, AlphaGradientTruncatesAndKeepsTheColour) {
    auto* alpha = Add<GradientAlpha>();
    alpha->SetAlphaBottom(0.25f);
    alpha->SetAlphaRight(0.5f);
    MeshBuilder b = TwoGlyphs(Color32(10, 20, 30, 255));
    alpha->ModifyMesh(b);
    Check(b, {{0, 0, {10, 20, 30, 63}},       // 0.25: 63.75 truncated
              {0, 10, {10, 20, 30, 159}},     // half way up: 0.625
              {40, 0, {10, 20, 30, 31}},      // 0.25 * 0.5
              {40, 20, {10, 20, 30, 127}},    // 0.5
              {30, 20, {10, 20, 30, 159}}});  // three quarters across: 0.625
}

TEST_F(VertexColorsTest, BlendModesReplaceTheColourAndKeepAlpha) {
    // The blend colours carry alphas of 0, 0.5 and 1, yet 77 is expected throughout. Subtracting
    // 0.2 takes 51 off each channel, so 100 becomes 49. Black in the unknown mode would show up as
    // 0 if the code fell back to multiplying or overriding.
    const struct {
        const char* name;
        BlendMode mode;
        Color color;
        Color32 expected;
    } cases[] = {
        {"multiply", BlendMode::Multiply, {0.5f, 0.5f, 0.5f, 0.5f}, {50, 75, 100, 77}},
        {"additive saturates", BlendMode::Additive, Color::White(), {255, 255, 255, 77}},
        {"subtractive", BlendMode::Subtractive, {0.2f, 0.2f, 0.2f, 1}, {49, 99, 149, 77}},
        {"subtractive floors at 0", BlendMode::Subtractive, Color::White(), {0, 0, 0, 77}},
        {"override", BlendMode::Override, {0.1f, 0.2f, 0.3f, 0}, {26, 51, 77, 77}},
        {"unknown mode", BlendMode(9), Color::Black(), {100, 150, 200, 77}},
    };
    auto* blend = Add<BlendColor>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        blend->SetBlendMode(c.mode);
        blend->SetColor(c.color);
        // A new mesh for each row keeps one blend from being applied on top of another.
        MeshBuilder b = TwoGlyphs(Color32(100, 150, 200, 77));
        blend->ModifyMesh(b);
        // The unknown mode also goes through the rewrite to triangles, although it changes no
        // colour.
        ASSERT_EQ(b.VertexCount(), 12);
        for (const UiVertex& v : b.Vertices()) EXPECT_EQ(v.color, c.expected);
    }
}

}  // namespace
