/*
 * Swaps tags in a text for inline boxes and finds where those boxes land. A caller rewrites its
 * text with ReplaceTags, gives the displayed result to BoxQuadIndices to learn which quads are
 * boxes, and passes that set to BuildBoxMesh when the mesh is populated. Boxes are matched by quad
 * index alone, so the set must come from the same displayed text and rich-text setting that
 * BuildBoxMesh lays out.
 */
#include "host/widgets/richtext/inline_boxes.h"

#include "platform/ui/element.h"

namespace widgets::richtext {

using platform::Vector2;
using platform::Vector3;
using platform::ui::TextGenerator;
using platform::ui::UiVertex;

std::string ReplaceTags(std::string_view text, TagEnd tagEnd,
                        const std::function<std::string(const std::string& tag)>& replace) {
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at)) {
        const std::size_t end = tagEnd(text, at);
        if (end == std::string_view::npos) {
            // Steps over one "<" only, so in "a<<1.5>" the tag at index 2 is still found; copied
            // stays put, which keeps the rejected "<" in the output.
            ++at;
            continue;
        }
        out.append(text.substr(copied, at - copied));
        out += replace(std::string(text.substr(at, end - at)));
        // Resuming behind the tag keeps the replacement itself from being scanned for tags.
        copied = at = end;
    }
    out.append(text.substr(copied));
    return out;
}

// The caller must ensure that q * 4 + 3 is a valid index; nothing is checked here.
void ReadQuad(const std::vector<UiVertex>& vertices, std::size_t q, Vector2 offset, UiVertex (&quad)[4]) {
    for (std::size_t k = 0; k < 4; ++k) {
        quad[k] = vertices[q * 4 + k];
        quad[k].position.x += offset.x;
        quad[k].position.y += offset.y;
    }
}

std::set<int> BoxQuadIndices(std::string_view displayed, bool richText) {
    std::set<int> boxes;
    const std::vector<TextGenerator::QuadOrigin> origins = TextGenerator::QuadOrigins(displayed, richText);
    for (std::size_t q = 0; q < origins.size(); ++q)
        if (origins[q].box) boxes.insert(int(q));
    return boxes;
}

BoxMesh BuildBoxMesh(platform::ui::Text& text, platform::ui::MeshBuilder& builder, const std::set<int>& boxes,
                     const std::function<void(Vector3 centre, bool snapped)>& onBox) {
    const platform::ui::UiElement* element = text.Element();
    if (!text.GetFont() || !element) return BoxMesh::NoFont;
    TextGenerator& generator = text.CachedTextGenerator();
    generator.Populate(text.DisplayedText(), text.GetGenerationSettings(element->Size()));
    const std::vector<UiVertex>& verts = generator.Vertices();
    if (verts.empty()) return BoxMesh::Empty;

    // The generator lays out in units already; only the snapping offset is left to apply.
    const Vector2 first(verts[0].position);
    Vector2 offset = text.PixelAdjustPoint(first) - first;
    // The limit is on the squared length, so an offset shorter than 1e-5 units counts as no
    // snapping.
    const bool snapped = offset.SqrMagnitude() >= 1e-10f;
    if (!snapped) offset = {};
    constexpr float kSame = 1e-5f;
    UiVertex quad[4];
    for (std::size_t q = 0; q * 4 + 3 < verts.size(); ++q) {
        ReadQuad(verts, q, offset, quad);
        // Both diagonals have collapsed, so there is no area. q still advances, which keeps later
        // indices in step with boxes, but a box dropped here never reaches onBox.
        if (Vector3::Distance(quad[0].position, quad[2].position) < kSame &&
            Vector3::Distance(quad[1].position, quad[3].position) < kSame)
            continue;
        if (boxes.contains(int(q))) {
            for (UiVertex& v : quad) v.uv0 = {};
            onBox((quad[0].position + quad[1].position + quad[2].position + quad[3].position) / 4.0f,
                  snapped);
        }
        builder.AddQuad(quad);
    }
    return BoxMesh::Built;
}

}  // namespace widgets::richtext
