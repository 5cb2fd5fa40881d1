#pragma once
// Fonts (FreeType faces with a glyph atlas), the text generator and the text element.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/graphic.h"
#include "platform/ui/resources.h"

namespace platform::ui {

// A font file read with FreeType. Glyphs are rendered on demand into the font's atlas texture, whose
// texel (0, 0) stays transparent.
class Font final : public Object {
public:
    static constexpr std::string_view kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    Font();
    // A font from the bytes of a TrueType or OpenType file (as bundles store them). Bytes that do not
    // load give a font without glyphs, reported by one error line on first use.
    Font(std::string name, std::vector<std::uint8_t> bytes);
    ~Font() override;

    // The process-wide default font (DejaVu Sans); nullptr, with an error line naming the missing file
    // (fonts-dejavu-core), when it is not installed.
    static Font* Default();

    // Whether the bytes loaded as a font.
    bool IsValid() const;
    // The atlas with every glyph rendered so far (uploaded by the generator after each layout).
    Texture* AtlasTexture() const;

    struct Glyph {
        bool present = false;  // the font has the character
        float advance = 0;     // pen movement, in pixels
        Rect box;              // relative to the pen on the baseline, y up, in pixels
        Vector4 uv;            // xMin, yMin, xMax, yMax in the atlas
    };
    struct Metrics {
        float ascender = 0;   // above the baseline, pixels
        float descender = 0;  // below the baseline, pixels (positive)
        float lineHeight = 0;
    };
    // A glyph at a pixel size; a character the font lacks reads as not present with zero size.
    Glyph GetGlyph(char32_t character, int pixelSize, bool bold, bool italic);
    Metrics GetMetrics(int pixelSize);
    // Uploads the atlas when glyphs were added since the last upload.
    void UploadAtlas();

    static void Describe(reflect::ClassBuilder<Font>& c);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };
enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };

struct TextGenerationSettings {
    Handle<Font> font;
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool richText = true;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    float lineSpacing = 1;
    Color color = Color::White();
    Vector2 generationExtents;  // the rectangle's size
    Vector2 pivot{0.5f, 0.5f};  // of the rectangle: output positions are relative to it
    float scaleFactor = 1;      // pixels per unit: glyphs render at fontSize * scaleFactor pixels
    friend bool operator==(const TextGenerationSettings&, const TextGenerationSettings&) = default;
};

// Lays out text into quads, four vertices each (top-left, top-right, bottom-right, bottom-left), in text
// order: one quad per visible character and per quad tag; none for spaces, line breaks or other tags. A
// tab, a carriage return or a character the font lacks still gets a (possibly zero-size) quad.
//
// Rich text (when enabled): <b>, <i>, <size=N>, <color=#rrggbb>, <color=#rrggbbaa> and their closing tags,
// and <quad size=S width=W name=... material=...>, which reserves a box S high and W * S wide. Any other
// tag, or a closing tag with nothing open, is literal text.
class TextGenerator {
public:
    struct Line {
        int startCharIdx = 0;  // code point index of the line's first character
        float height = 0;      // in units
        float topY = 0;        // in units, relative to the pivot
    };

    // Lays out `text`; the result stays until the next call. The same text and settings as the last call
    // reuse its result. False (and nothing laid out) without a usable font.
    bool Populate(std::string_view text, const TextGenerationSettings& settings);
    const std::vector<UiVertex>& Vertices() const { return vertices_; }
    int QuadCount() const { return int(sources_.size()); }
    // For each quad, the code point index of the character (or quad tag's "<") it stands for.
    const std::vector<int>& QuadSources() const { return sources_; }
    const std::vector<Line>& Lines() const { return lines_; }
    // The bounds of every quad, in units relative to the pivot.
    Rect Extents() const { return extents_; }

    // The width of the widest line laid out without wrapping, in units.
    float GetPreferredWidth(std::string_view text, const TextGenerationSettings& settings);
    // The height of the text wrapped to the settings' width without truncation, in units.
    float GetPreferredHeight(std::string_view text, const TextGenerationSettings& settings);

    // Forces the next Populate to lay out again.
    void Invalidate() { valid_ = false; }

    // Where one quad of a text comes from.
    struct QuadOrigin {
        std::size_t byte = 0;  // offset in the text of the character, or of the quad tag's "<"
        int source = 0;        // the same as a code point index (as in QuadSources)
        bool box = false;      // a quad tag's inline box rather than a character
    };
    // The quads the text yields, in order, found without a font or a layout: Populate makes exactly these
    // (less those on the last lines when vertical truncation drops lines), so quad k of a layout is
    // origin k. Lets callers tie quads to places in their own text.
    static std::vector<QuadOrigin> QuadOrigins(std::string_view text, bool richText);

private:
    std::vector<UiVertex> vertices_;
    std::vector<int> sources_;
    std::vector<Line> lines_;
    Rect extents_;
    std::string lastText_;
    TextGenerationSettings lastSettings_;
    bool valid_ = false;
};

class Text : public MaskableGraphic {
public:
    Handle<Font> GetFont() const { return font_; }
    void SetFont(Handle<Font> font);
    int GetFontSize() const { return fontSize_; }
    void SetFontSize(int size);
    FontStyle GetFontStyle() const { return fontStyle_; }
    void SetFontStyle(FontStyle style);
    TextAnchor GetAlignment() const { return alignment_; }
    void SetAlignment(TextAnchor a);
    bool GetRichText() const { return richText_; }
    void SetRichText(bool on);
    HorizontalWrapMode GetHorizontalOverflow() const { return horizontalOverflow_; }
    void SetHorizontalOverflow(HorizontalWrapMode m);
    VerticalWrapMode GetVerticalOverflow() const { return verticalOverflow_; }
    void SetVerticalOverflow(VerticalWrapMode m);
    float GetLineSpacing() const { return lineSpacing_; }
    void SetLineSpacing(float s);

    // The `text` property; derived elements may keep their own source text and display another.
    virtual std::string GetText() const { return displayed_; }
    virtual void SetText(std::string value) { SetDisplayedText(std::move(value)); }
    // The text that is laid out and drawn; setting it marks the mesh dirty.
    const std::string& DisplayedText() const { return displayed_; }
    void SetDisplayedText(std::string value);

    // Settings for laying the displayed text out in a rectangle of that size.
    TextGenerationSettings GetGenerationSettings(Vector2 extents) const;
    // The generator of the last mesh build.
    TextGenerator& CachedTextGenerator() { return generator_; }
    // Pixels per unit: the canvas's scale factor (1 without a canvas).
    float PixelsPerUnit() const;
    float PreferredWidth();
    float PreferredHeight();
    Texture* MainTexture() const override;

    static void Describe(reflect::ClassBuilder<Text>& c);

protected:
    void OnPopulateMesh(MeshBuilder& builder) override;

private:
    Handle<Font> font_;
    int fontSize_ = 14;
    FontStyle fontStyle_ = FontStyle::Normal;
    TextAnchor alignment_ = TextAnchor::UpperLeft;
    bool richText_ = true;
    HorizontalWrapMode horizontalOverflow_ = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow_ = VerticalWrapMode::Truncate;
    float lineSpacing_ = 1;
    std::string displayed_;
    TextGenerator generator_;
    TextGenerator layoutGenerator_;  // for preferred sizes, so they never disturb the mesh's result
};

}  // namespace platform::ui
