#pragma once
// What the texts with inline boxes (emoji, items) share: replacing their tags, finding which quads are
// boxes, and a mesh step that records where each box landed.

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "platform/math/math.h"
#include "platform/ui/text.h"

namespace widgets::richtext {

// The end of the tag that starts at `at` in `text`, or npos when none starts there.
using TagEnd = std::size_t (*)(std::string_view text, std::size_t at);

// `text` with each tag found left to right (at a "<") replaced by `replace(tag)`.
std::string ReplaceTags(std::string_view text, TagEnd tagEnd,
                        const std::function<std::string(const std::string& tag)>& replace);

// Quad `q` of a generator's vertices, moved by `offset`.
void ReadQuad(const std::vector<platform::ui::UiVertex>& vertices, std::size_t q, platform::Vector2 offset,
              platform::ui::UiVertex (&quad)[4]);

// The indices, among the quads the text yields, of the quad tags' inline boxes.
std::set<int> BoxQuadIndices(std::string_view displayed, bool richText);

enum class BoxMesh { NoFont, Empty, Built };

// Lays the text's displayed text out and fills `builder` as the plain text does (the whole text snapped to
// the pixel grid), dropping quads without area. The quads in `boxes` get an empty uv0 (the font atlas keeps
// that texel transparent) and `onBox` receives each one's centre, in the text's local units, and whether
// pixel snapping moved the text. NoFont: nothing was done; Empty: the layout has no quads.
BoxMesh BuildBoxMesh(platform::ui::Text& text, platform::ui::MeshBuilder& builder, const std::set<int>& boxes,
                     const std::function<void(platform::Vector3 centre, bool snapped)>& onBox);

}  // namespace widgets::richtext
