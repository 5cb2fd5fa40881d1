#pragma once
// Shader-drawn text outlines. Both modifiers grow every glyph quad outward by the outline width and move
// its texture coordinates with it, so the glyph keeps its size and place on screen while the new border
// samples outside the glyph; the spare vertex channels tell the shader the glyph's texture rectangle
// before the pass, the widths and the colours.
//
// UITextureLine feeds "UI/DualLine" (an outer and an inner line), per vertex:
//   uv0.zw  OutlineWidth, OutShadowWidth
//   uv1     the glyph's texture rectangle: min x, min y, max x, max y
//   uv2     OutlineColor (as of the last _Refresh)
//   uv3     InlineColor's r, g, b (as of the last _Refresh), and w = -1 for a glyph stored turned in the
//           atlas, else 1
//   normal  (InShadowWidthX, InShadowWidthY, 0); for a turned glyph (-InShadowWidthY, -InShadowWidthX, 0)
// UITextureOutline feeds "UI/ui_text_outline" (one line), per vertex:
//   uv0.zw  unchanged
//   uv1     (min x, min y, 0, 0) and uv2 (max x, max y, 0, 0) of the glyph's texture rectangle
//   uv3     (OutlineColor r, g, 0, 0) and tangent (0, 0, b, a), as of the last _Refresh
//   normal  (0, 0, OutlineWidth)
// Colours and tangents not named here stay as they were. Both rewrite the mesh as a triangle list while
// active and enabled and leave it alone otherwise; the widths are read at every rebuild, the colours only
// through _Refresh (at start, or SetDirty for the dual line). The settings come from templates.

#include <string_view>
#include <vector>

#include "platform/math/math.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/resources.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

// What the two outline modifiers share: the frame of each triangle and the outward move of a vertex.
class GlyphOutlineModifier : public platform::ui::MeshModifier {
public:
    static float _Min(float pA, float pB, float pC);
    static float _Max(float pA, float pB, float pC);
    static platform::Vector2 _Min(platform::Vector2 pA, platform::Vector2 pB, platform::Vector2 pC);
    static platform::Vector2 _Max(platform::Vector2 pA, platform::Vector2 pB, platform::Vector2 pC);

protected:
    // One triangle of a glyph as the pass sees it, from the positions and uv0 before the pass.
    struct Triangle {
        platform::Vector2 centre;        // centre of the triangle's bounding box
        platform::Vector2 triX, triY;    // the more horizontal edge and the other one (ties: second first)
        platform::Vector2 uvX, uvY;      // the uv0 change along those edges
        platform::Vector2 uvMin, uvMax;  // the texture rectangle of the three vertices
    };
    // The frame of triangle (a, b, c): edges a->b and b->c.
    static Triangle FrameOf(const platform::ui::UiVertex& a, const platform::ui::UiVertex& b,
                            const platform::ui::UiVertex& c);
    // Moves the position by +-width on each axis, away from the centre, and uv0.xy by the matching
    // fraction of the glyph along uvX and uvY. A zero-length edge moves the texture along it not at all.
    static void Grow(platform::ui::UiVertex& v, float width, platform::Vector2 centre, platform::Vector2 triX,
                     platform::Vector2 triY, platform::Vector2 uvX, platform::Vector2 uvY);
    // Calls pass(first vertex of the triangle, its frame) for each whole triangle of `list`; one or two
    // trailing vertices are left alone.
    template <class F>
    static void ForEachTriangle(std::vector<platform::ui::UiVertex>& list, F&& pass) {
        for (std::size_t i = 0; i + 3 <= list.size(); i += 3)
            pass(&list[i], FrameOf(list[i], list[i + 1], list[i + 2]));
    }
    // The mesh hook of both: the builder's triangle list into `list`, the pass over it, and back; nothing
    // while inactive or disabled.
    template <class F>
    void Rewrite(platform::ui::MeshBuilder& builder, std::vector<platform::ui::UiVertex>& list, F&& pass) {
        if (!IsActiveAndEnabled()) return;
        builder.ReadTriangleList(list);
        pass();
        builder.Clear();
        builder.AddTriangleList(list);
    }
    // Adds each of `channels` that the graphic's canvas lacks to its additional vertex channels.
    void AddCanvasChannels(platform::ui::ShaderChannels channels) const;
};

class UITextureLine : public GlyphOutlineModifier {
public:
    static constexpr std::string_view kShaderName = "UI/DualLine";
    static constexpr std::string_view kNamePart = "DualLine";

    platform::Color OutlineColor = platform::Color::Black();
    platform::Color InlineColor = platform::Color::White();  // its alpha is not passed on
    float OutlineWidth = 0;
    float OutShadowWidth = 0;  // the quads grow by OutlineWidth + OutShadowWidth
    float InShadowWidthX = 0;
    float InShadowWidthY = 0;

    // Shared by every instance; the UI is built on the main thread only.
    static inline std::vector<platform::ui::UiVertex> s_VertexList;
    platform::Vector4 vOutlineColor{0, 0, 0, 0};
    platform::Vector4 vInlineColor{1, 1, 1, 1};
    // The first material seen whose name contains "DualLine"; every later dual-line graphic draws with it.
    static inline platform::Handle<platform::ui::Material> s_sharedMat;

    // Takes the colours over and rebuilds the mesh.
    void SetDirty() { _Refresh(); }
    void _Refresh();
    // Gives the graphic the shared material when it has another one, and re-binds a "DualLine" shader to
    // the loaded "UI/DualLine". True when the shared material was assigned.
    bool checkMat();

    void ModifyMesh(platform::ui::MeshBuilder& builder) override;
    void _ProcessVertices();
    platform::ui::UiVertex _SetNewPosAndUV(platform::ui::UiVertex pVertex, float pOutLineWidth,
                                           platform::Vector2 pPosCenter, platform::Vector2 pTriangleX,
                                           platform::Vector2 pTriangleY, platform::Vector2 pUVX,
                                           platform::Vector2 pUVY, platform::Vector4 pUVO,
                                           bool reverse) const;

    static void Describe(platform::reflect::ClassBuilder<UITextureLine>& c);

protected:
    void OnCreate() override;
    void OnStart() override;
};

class UITextureOutline : public GlyphOutlineModifier {
public:
    static constexpr std::string_view kShaderName = "UI/ui_text_outline";

    platform::Color OutlineColor = platform::Color::Black();
    float OutlineWidth = 0;  // the quads grow by this much

    static inline std::vector<platform::ui::UiVertex> s_VertexList;
    platform::Vector2 OutlineColorRG{0, 0};
    platform::Vector4 OutlineColorBA{0, 0, 0, 0};

    // Takes the colour over and rebuilds the mesh.
    void _Refresh();

    void ModifyMesh(platform::ui::MeshBuilder& builder) override;
    void _ProcessVerticles();
    platform::ui::UiVertex _SetNewPosAndUV(platform::ui::UiVertex pVertex, float pOutLineWidth,
                                           platform::Vector2 pPosCenter, platform::Vector2 pTriangleX,
                                           platform::Vector2 pTriangleY, platform::Vector2 pUVX,
                                           platform::Vector2 pUVY, platform::Vector2 pUVMin,
                                           platform::Vector2 pUVMax) const;

    static void Describe(platform::reflect::ClassBuilder<UITextureOutline>& c);

protected:
    void OnCreate() override;
    void OnStart() override;
};
