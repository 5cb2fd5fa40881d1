#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/core/scene_object.h"
#include "platform/ui/ui.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::Color32;
using platform::Rect;
using platform::SceneObject;
using platform::Vector2;
using namespace platform::ui;

TextGenerationSettings Settings(Vector2 extents = {1000, 200}) {
    TextGenerationSettings s;
    s.font = Font::Default();
    s.fontSize = 20;
    s.generationExtents = extents;
    s.horizontalOverflow = HorizontalWrapMode::Overflow;
    s.verticalOverflow = VerticalWrapMode::Overflow;
    return s;
}

TEST(TextGenerator, DefaultFontIsInstalled) {
    ASSERT_NE(Font::Default(), nullptr);
    EXPECT_TRUE(Font::Default()->IsValid());
}

TEST(TextGenerator, OneQuadPerVisibleCharacterAndQuadTag) {
    const struct {
        const char* name;
        const char* text;
        bool rich;
        std::vector<int> sources;  // code point index of each quad's character
        int box = -1;              // the quad that is a quad tag's box
    } cases[] = {
        {"plain", "ab", true, {0, 1}},
        {"spaces and line breaks make none", "a b\nc", true, {0, 2, 4}},
        {"known tags make none",
         "<b>a</b><i>b</i><size=30>c</size><color=#ff0000>d</color>",
         true,
         {3, 11, 25, 48}},
        {"colour with alpha", "<color=#11223344>x</color>", true, {17}},
        {"unknown tag is literal", "<u>a", true, {0, 1, 2, 3}},
        {"unmatched closing tag is literal", "a</b>", true, {0, 1, 2, 3, 4}},
        {"quad tag makes one", "a<quad size=20 width=1.5 name=coin material=0>b", true, {0, 1, 46}, 1},
        {"bad quad attribute is literal",
         "<quad width=wide>",
         true,
         {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"rich text off: tags are literal", "<b>a", false, {0, 1, 2, 3}},
        {"tab, return and missing glyph still count", "a\tb\rc\xEE\x80\x80", true, {0, 1, 2, 3, 4, 5}},
        {"code points, not bytes", "\xC3\xA9 \xC3\xA9", true, {0, 2}},
        {"only whitespace", " \n ", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextGenerator g;
        TextGenerationSettings s = Settings();
        s.richText = c.rich;
        ASSERT_TRUE(g.Populate(c.text, s));
        EXPECT_EQ(g.QuadSources(), c.sources);
        EXPECT_EQ(g.Vertices().size(), c.sources.size() * 4);

        // Found without laying out: the same quads, each tied to its byte in the text.
        const std::vector<TextGenerator::QuadOrigin> origins = TextGenerator::QuadOrigins(c.text, c.rich);
        ASSERT_EQ(origins.size(), c.sources.size());
        const std::string_view text = c.text;
        for (std::size_t q = 0; q < origins.size(); ++q) {
            EXPECT_EQ(origins[q].source, c.sources[q]);
            EXPECT_EQ(Utf8Length(text.substr(0, origins[q].byte)), c.sources[q]);
            EXPECT_EQ(origins[q].box, int(q) == c.box) << q;
        }
    }
}

TEST(TextGenerator, QuadTagReservesItsBox) {
    TextGenerator g;
    ASSERT_TRUE(g.Populate("<quad size=30 width=2.5>", Settings()));
    ASSERT_EQ(g.Vertices().size(), 4u);
    const auto& v = g.Vertices();
    EXPECT_FLOAT_EQ(v[1].position.x - v[0].position.x, 75);  // top-right minus top-left
    EXPECT_FLOAT_EQ(v[0].position.y - v[3].position.y, 30);  // top-left minus bottom-left
}

TEST(TextGenerator, TagsChangeColourAndSize) {
    TextGenerator g;
    ASSERT_TRUE(g.Populate("<color=#ff000080>H</color>H<size=40>H</size>", Settings()));
    const auto& v = g.Vertices();
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[0].color, Color32(255, 0, 0, 128));
    EXPECT_EQ(v[4].color, Color32(255, 255, 255, 255));
    const float small = v[4].position.y - v[7].position.y, big = v[8].position.y - v[11].position.y;
    EXPECT_NEAR(big, 2 * small, 1.5f);
}

TEST(TextGenerator, AlignmentPlacesTheBlockInTheRectangle) {
    // A 300 x 100 rectangle around its centre: x in [-150, 150], y in [-50, 50].
    TextGenerator probe;
    const float width = probe.GetPreferredWidth("Hello", Settings());
    const float height = probe.GetPreferredHeight("Hello", Settings());
    ASSERT_GT(width, 20);
    ASSERT_GT(height, 15);
    const struct {
        TextAnchor anchor;
        float left, top;  // expected top-left of the line box
    } cases[] = {
        {TextAnchor::UpperLeft, -150, 50},
        {TextAnchor::UpperCenter, -width / 2, 50},
        {TextAnchor::UpperRight, 150 - width, 50},
        {TextAnchor::MiddleLeft, -150, height / 2},
        {TextAnchor::MiddleCenter, -width / 2, height / 2},
        {TextAnchor::LowerRight, 150 - width, -50 + height},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.anchor));
        TextGenerator g;
        TextGenerationSettings s = Settings({300, 100});
        s.alignment = c.anchor;
        ASSERT_TRUE(g.Populate("Hello", s));
        const Rect e = g.Extents();
        // Glyph boxes sit inside the line box, within a side bearing and the gap above the capitals.
        EXPECT_NEAR(e.XMin(), c.left, 3);
        EXPECT_NEAR(e.XMax(), c.left + width, 3);
        EXPECT_LE(e.YMax(), c.top + 0.01f);
        EXPECT_GT(e.YMax(), c.top - height / 2);
        EXPECT_GE(e.YMin(), c.top - height - 0.01f);
        ASSERT_EQ(g.Lines().size(), 1u);
        EXPECT_NEAR(g.Lines()[0].topY, c.top, 0.01f);
    }
}

TEST(TextGenerator, WrappingAndTruncation) {
    TextGenerator probe;
    const float word = probe.GetPreferredWidth("aaaa", Settings());
    const float line = probe.GetPreferredHeight("a", Settings());
    const struct {
        const char* name;
        const char* text;
        float width, height;
        HorizontalWrapMode wrap;
        VerticalWrapMode vertical;
        std::vector<int> lineStarts;
        int quads;
    } cases[] = {
        {"wraps at spaces",
         "aaaa aaaa aaaa",
         word * 2.2f,
         line * 10,
         HorizontalWrapMode::Wrap,
         VerticalWrapMode::Overflow,
         {0, 10},
         12},
        {"breaks a long word",
         "aaaaaaaa",
         word * 1.1f,
         line * 10,
         HorizontalWrapMode::Wrap,
         VerticalWrapMode::Overflow,
         {0, 4},
         8},
        {"overflow keeps one line",
         "aaaa aaaa aaaa",
         word,
         line * 10,
         HorizontalWrapMode::Overflow,
         VerticalWrapMode::Overflow,
         {0},
         12},
        {"explicit breaks",
         "a\n\nb",
         word,
         line * 10,
         HorizontalWrapMode::Wrap,
         VerticalWrapMode::Overflow,
         {0, 2, 3},
         2},
        {"truncate drops lines that do not fit",
         "aaaa aaaa aaaa",
         word * 1.2f,
         line * 2.5f,
         HorizontalWrapMode::Wrap,
         VerticalWrapMode::Truncate,
         {0, 5},
         8},
        {"vertical overflow keeps them",
         "aaaa aaaa aaaa",
         word * 1.2f,
         line * 2.5f,
         HorizontalWrapMode::Wrap,
         VerticalWrapMode::Overflow,
         {0, 5, 10},
         12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextGenerator g;
        TextGenerationSettings s = Settings({c.width, c.height});
        s.horizontalOverflow = c.wrap;
        s.verticalOverflow = c.vertical;
        ASSERT_TRUE(g.Populate(c.text, s));
        std::vector<int> starts;
        for (const auto& l : g.Lines()) starts.push_back(l.startCharIdx);
        EXPECT_EQ(starts, c.lineStarts);
        EXPECT_EQ(g.QuadCount(), c.quads);
        if (c.wrap == HorizontalWrapMode::Wrap) {
            EXPECT_LE(g.Extents().width, c.width + 0.01f);
        }
    }
}

TEST(TextGenerator, AtlasKeepsFirstTexelTransparent) {
    TextGenerator g;
    ASSERT_TRUE(g.Populate("The quick brown fox", Settings()));
    const Texture* atlas = Font::Default()->AtlasTexture();
    ASSERT_FALSE(atlas->UploadedPixels().empty());
    EXPECT_EQ(atlas->UploadedPixels()[0].a, 0);
    EXPECT_EQ(atlas->GetPixel(0, 0).a, 0);
}

TEST(TextGenerator, NoFontLaysOutNothing) {
    TextGenerator g;
    TextGenerationSettings s = Settings();
    s.font = nullptr;
    EXPECT_FALSE(g.Populate("abc", s));
    EXPECT_EQ(g.QuadCount(), 0);
}

// Keeps its own source text and displays another, as rich-text widgets do.
class Shouting : public Text {
public:
    std::string GetText() const override { return source_; }
    void SetText(std::string value) override {
        source_ = value;
        for (char& ch : value) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        SetDisplayedText(value);
    }

private:
    std::string source_;
};

class TextElementTest : public Corvix::test::EngineTest {};

TEST_F(TextElementTest, BuildsItsMeshFromTheDisplayedText) {
    SceneObject* root = SceneObject::Create("canvas");
    root->AddComponent<UiElement>();
    Canvas* canvas = root->AddComponent<Canvas>();
    SceneObject* o = SceneObject::Create("label", root);
    Shouting* t = o->AddComponent<Shouting>();
    t->SetFont(Font::Default());
    t->SetText("hi you");
    engine.Frames(1);
    EXPECT_EQ(t->GetText(), "hi you");
    EXPECT_EQ(t->DisplayedText(), "HI YOU");
    EXPECT_EQ(t->Mesh().VertexCount(), 5 * 4);
    EXPECT_EQ(t->MainTexture(), Font::Default()->AtlasTexture());
    EXPECT_GT(t->PreferredWidth(), 0);
    EXPECT_GT(t->PreferredHeight(), 0);

    canvas->scaleFactor = 2;  // glyphs render at twice the pixels, laid out in the same units
    EXPECT_EQ(t->PixelsPerUnit(), 2);
    const float before = t->PreferredWidth();
    EXPECT_EQ(t->GetGenerationSettings({10, 10}).scaleFactor, 2);
    EXPECT_NEAR(t->PreferredWidth(), before, before * 0.1f);

    t->SetFont(nullptr);  // a text may have no font: it draws nothing
    engine.Frames(1);
    EXPECT_EQ(t->Mesh().VertexCount(), 0);
}

}  // namespace
