#pragma once
// The mesh step shared by the texts that reserve inline boxes for objects laid over them (emoji, items):
// which quads are boxes, and a mesh that records where each box landed.

#include <functional>
#include <set>
#include <string_view>

#include "platform/math/math.h"
#include "platform/ui/text.h"

namespace richtext {

// The indices, among the quads the text yields, of the quad tags' inline boxes.
std::set<int> BoxQuadIndices(std::string_view displayed, bool richText);

enum class BoxMesh { NoFont, Empty, Built };

// Lays the text's displayed text out and fills `builder` as the plain text does (the whole text snapped to
// the pixel grid), dropping quads without area. The quads in `boxes` get an empty uv0 (the font atlas keeps
// that texel transparent) and `onBox` receives each one's centre, in the text's local units, and whether
// pixel snapping moved the text. NoFont: nothing was done; Empty: the layout has no quads.
BoxMesh BuildBoxMesh(platform::ui::Text& text, platform::ui::MeshBuilder& builder, const std::set<int>& boxes,
                     const std::function<void(platform::Vector3 centre, bool snapped)>& onBox);

}  // namespace richtext
