#include "host/widgets/richtext/inline_boxes.h"

#include "platform/ui/element.h"

namespace richtext {

using platform::Vector2;
using platform::Vector3;
using platform::ui::TextGenerator;
using platform::ui::UiVertex;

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
    const Vector2 offset = text.PixelAdjustPoint(first) - first;
    const bool snapped = offset.SqrMagnitude() >= 1e-10f;
    constexpr float kSame = 1e-5f;
    UiVertex quad[4];
    for (std::size_t q = 0; q * 4 + 3 < verts.size(); ++q) {
        for (int k = 0; k < 4; ++k) {
            quad[k] = verts[q * 4 + std::size_t(k)];
            if (snapped) {
                quad[k].position.x += offset.x;
                quad[k].position.y += offset.y;
            }
        }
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

}  // namespace richtext
