/*
 * Implements the text element: it holds the text and its style, and turns them into quads when the
 * mesh is built. Setters store a value and mark the vertices dirty; no layout happens until
 * OnPopulateMesh runs or a preferred size is asked for. Both paths gather the state through
 * GetGenerationSettings, but each uses its own generator, so measuring leaves the drawn result
 * alone.
 */
#include "platform/ui/text.h"

#include "platform/reflect/registry.h"
#include "platform/ui/canvas.h"
#include "platform/ui/element.h"

namespace platform::ui {

void Text::SetFont(Handle<Font> font) {
    font_ = font;
    SetVerticesDirty();
}

void Text::SetFontSize(int size) {
    fontSize_ = size;
    SetVerticesDirty();
}

void Text::SetFontStyle(FontStyle style) {
    fontStyle_ = style;
    SetVerticesDirty();
}

void Text::SetAlignment(TextAnchor a) {
    alignment_ = a;
    SetVerticesDirty();
}

void Text::SetRichText(bool on) {
    richText_ = on;
    SetVerticesDirty();
}

void Text::SetHorizontalOverflow(HorizontalWrapMode m) {
    horizontalOverflow_ = m;
    SetVerticesDirty();
}

void Text::SetVerticalOverflow(VerticalWrapMode m) {
    verticalOverflow_ = m;
    SetVerticesDirty();
}

void Text::SetLineSpacing(float s) {
    lineSpacing_ = s;
    SetVerticesDirty();
}

// Unchanged text returns early, so assigning the same string repeatedly does not cause a rebuild.
// The style setters have no such check and mark the vertices dirty on each call.
void Text::SetDisplayedText(std::string value) {
    if (value == displayed_) return;
    displayed_ = std::move(value);
    SetVerticesDirty();
}

// A zero or negative scale factor also falls back to 1, which keeps glyph sizes positive for a
// positive font size. At a factor of 2, a font size of 14 is rendered at 28 pixels.
float Text::PixelsPerUnit() const {
    const Canvas* canvas = GetCanvas();
    return canvas && canvas->scaleFactor > 0 ? canvas->scaleFactor : 1.0f;
}

// Takes a full copy of the current state, since the generator compares settings with those of its
// last call to decide whether its result can be reused. A new style field must be copied here too,
// or it would have no effect on layout.
TextGenerationSettings Text::GetGenerationSettings(Vector2 extents) const {
    TextGenerationSettings s;
    s.font = font_;
    s.fontSize = fontSize_;
    s.fontStyle = fontStyle_;
    s.alignment = alignment_;
    s.richText = richText_;
    s.horizontalOverflow = horizontalOverflow_;
    s.verticalOverflow = verticalOverflow_;
    s.lineSpacing = lineSpacing_;
    s.color = GetColor();
    s.generationExtents = extents;
    const UiElement* e = Element();
    // Vertex positions come out relative to this pivot, so it has to match the element's own; the
    // centre stands in when there is no element.
    s.pivot = e ? e->Pivot() : Vector2(0.5f, 0.5f);
    s.scaleFactor = PixelsPerUnit();
    return s;
}

float Text::PreferredWidth() {
    const UiElement* e = Element();
    return layoutGenerator_.GetPreferredWidth(displayed_, GetGenerationSettings(e ? e->Size() : Vector2()));
}

// Unlike the preferred width, this depends on the element's current width, because the text is
// wrapped to it. Settle the width before asking for the height.
float Text::PreferredHeight() {
    const UiElement* e = Element();
    return layoutGenerator_.GetPreferredHeight(displayed_, GetGenerationSettings(e ? e->Size() : Vector2()));
}

Texture* Text::MainTexture() const {
    return font_ ? font_->AtlasTexture() : nullptr;
}

// Adds nothing to the mesh without a font or an element, or when the layout yields no quads, as
// with empty text or a font that did not load.
void Text::OnPopulateMesh(MeshBuilder& b) {
    const UiElement* e = Element();
    if (!font_ || !e) return;
    generator_.Populate(displayed_, GetGenerationSettings(e->Size()));
    const std::vector<UiVertex>& verts = generator_.Vertices();
    if (verts.empty()) return;
    // Pixel-perfect canvases snap the text as a whole, so glyphs keep their spacing.
    const Vector2 first(verts[0].position);
    // One offset, taken from the first vertex, serves all quads. If that vertex is moved from x
    // 10.3 to 10, everything shifts by -0.3; adjusting each glyph by itself would make the gaps
    // uneven.
    const Vector2 offset = PixelAdjustPoint(first) - first;
    // Steps one quad at a time; writing the test as i + 3 < size avoids the wraparound that size -
    // 3 would have on a short list.
    for (std::size_t i = 0; i + 3 < verts.size(); i += 4) {
        // Works on a copy because the generator may return the same vertices next time. Shifting
        // them in place would add the offset again on each rebuild.
        UiVertex quad[4] = {verts[i], verts[i + 1], verts[i + 2], verts[i + 3]};
        for (UiVertex& v : quad) {
            v.position.x += offset.x;
            v.position.y += offset.y;
        }
        b.AddQuad(quad);
    }
}

// The m_ fields are registered with Access::Read, leaving changes to the properties, whose setters
// mark the vertices dirty. "text" goes through the virtual GetText and SetText while "m_Text"
// reads displayed_, so the two can differ in a derived element.
void Text::Describe(reflect::ClassBuilder<Text>& c) {
    using reflect::Access;
    c.Name("UI.Text")
        .Base<MaskableGraphic>()
        .Enum<FontStyle>("FontStyle", {{"Normal", FontStyle::Normal},
                                       {"Bold", FontStyle::Bold},
                                       {"Italic", FontStyle::Italic},
                                       {"BoldAndItalic", FontStyle::BoldAndItalic}})
        .Enum<TextAnchor>("TextAnchor", {{"UpperLeft", TextAnchor::UpperLeft},
                                         {"UpperCenter", TextAnchor::UpperCenter},
                                         {"UpperRight", TextAnchor::UpperRight},
                                         {"MiddleLeft", TextAnchor::MiddleLeft},
                                         {"MiddleCenter", TextAnchor::MiddleCenter},
                                         {"MiddleRight", TextAnchor::MiddleRight},
                                         {"LowerLeft", TextAnchor::LowerLeft},
                                         {"LowerCenter", TextAnchor::LowerCenter},
                                         {"LowerRight", TextAnchor::LowerRight}})
        .Enum<HorizontalWrapMode>("HorizontalWrapMode", {{"Wrap", HorizontalWrapMode::Wrap},
                                                         {"Overflow", HorizontalWrapMode::Overflow}})
        .Enum<VerticalWrapMode>("VerticalWrapMode", {{"Truncate", VerticalWrapMode::Truncate},
                                                     {"Overflow", VerticalWrapMode::Overflow}})
        .Property(
            "text", [](const Text& t) { return t.GetText(); },
            [](Text& t, std::string v) { t.SetText(std::move(v)); })
        .Property("font", &Text::GetFont, &Text::SetFont)
        .Property("fontSize", &Text::GetFontSize, &Text::SetFontSize)
        .Property("fontStyle", &Text::GetFontStyle, &Text::SetFontStyle)
        .Property("alignment", &Text::GetAlignment, &Text::SetAlignment)
        .Property("supportRichText", &Text::GetRichText, &Text::SetRichText)
        .Property("horizontalOverflow", &Text::GetHorizontalOverflow, &Text::SetHorizontalOverflow)
        .Property("verticalOverflow", &Text::GetVerticalOverflow, &Text::SetVerticalOverflow)
        .Property("lineSpacing", &Text::GetLineSpacing, &Text::SetLineSpacing)
        .Property("pixelsPerUnit", &Text::PixelsPerUnit)
        .Property("preferredWidth", [](const Text& t) { return const_cast<Text&>(t).PreferredWidth(); })
        .Property("preferredHeight", [](const Text& t) { return const_cast<Text&>(t).PreferredHeight(); })
        .Field("m_Font", &Text::font_, Access::Read)
        .Field("m_FontSize", &Text::fontSize_, Access::Read)
        .Field("m_FontStyle", &Text::fontStyle_, Access::Read)
        .Field("m_Alignment", &Text::alignment_, Access::Read)
        .Field("m_RichText", &Text::richText_, Access::Read)
        .Field("m_HorizontalOverflow", &Text::horizontalOverflow_, Access::Read)
        .Field("m_VerticalOverflow", &Text::verticalOverflow_, Access::Read)
        .Field("m_LineSpacing", &Text::lineSpacing_, Access::Read)
        .Field("m_Text", &Text::displayed_, Access::Read);
}

}  // namespace platform::ui
