/*
 * Widens each triangle of a text mesh and packs outline settings into spare vertex channels, so
 * that a shader can draw the outline without per-text material values. Both modifiers follow the
 * same path: OnCreate settles the shader, OnStart opens the canvas channels and calls _Refresh,
 * which caches the colours and marks the vertices dirty, and ModifyMesh then rewrites the vertices
 * triangle by triangle. FrameOf measures a triangle and Grow moves its corners; the two classes
 * differ in what they pack and where. The packing has to agree with the shader and with the
 * channels requested in OnStart.
 */
#include "host/widgets/effects/text_outlines.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/reflect/registry.h"

using platform::Vector2;
using platform::Vector4;
using platform::ui::Material;
using platform::ui::ShaderChannels;
using platform::ui::UiVertex;

namespace {

Vector2 Uv(const UiVertex& v) {
    return {v.uv0.x, v.uv0.y};
}

Vector2 Xy(const UiVertex& v) {
    return {v.position.x, v.position.y};
}

// 1 / length, or 0 for an edge without length (a degenerate triangle keeps its texture coordinates).
float InverseLength(Vector2 edge) {
    const float length = edge.Magnitude();
    return length > 0 ? 1 / length : 0;
}

// The name of the shader of `material`; empty without either.
std::string ShaderName(const Material* material) {
    const platform::ui::Shader* shader = material ? material->GetShader().Get() : nullptr;
    return shader ? shader->Name() : std::string();
}

}  // namespace

// These helpers work per component, so the Vector2 forms give the corners of a bounding box, which
// need not be a vertex of the triangle.
float GlyphOutlineModifier::_Min(float pA, float pB, float pC) {
    return std::min(pA, std::min(pB, pC));
}

float GlyphOutlineModifier::_Max(float pA, float pB, float pC) {
    return std::max(pA, std::max(pB, pC));
}

Vector2 GlyphOutlineModifier::_Min(Vector2 pA, Vector2 pB, Vector2 pC) {
    return {_Min(pA.x, pB.x, pC.x), _Min(pA.y, pB.y, pC.y)};
}

Vector2 GlyphOutlineModifier::_Max(Vector2 pA, Vector2 pB, Vector2 pC) {
    return {_Max(pA.x, pB.x, pC.x), _Max(pA.y, pB.y, pC.y)};
}

GlyphOutlineModifier::Triangle GlyphOutlineModifier::FrameOf(const UiVertex& a, const UiVertex& b,
                                                             const UiVertex& c) {
    Triangle t;
    const Vector2 posMin = _Min(Xy(a), Xy(b), Xy(c)), posMax = _Max(Xy(a), Xy(b), Xy(c));
    // The centre of the bounding box, not the centroid: for the right-angled half of a glyph quad
    // it is the quad's own centre, so both halves push a shared corner the same way.
    t.centre = (posMin + posMax) * 0.5f;
    const Vector2 e1 = Xy(b) - Xy(a), e2 = Xy(c) - Xy(b);
    const Vector2 uv1 = Uv(b) - Uv(a), uv2 = Uv(c) - Uv(b);
    // The edge lying closer to horizontal becomes triX. Normalizing compares direction and not
    // length: edges (20, 0) and (0, -30) give 1 against 0, so the first is chosen. Each texture
    // edge goes with its position edge, which keeps the mapping right when the glyph is turned in
    // the atlas.
    if (std::fabs(e1.Normalized().x) > std::fabs(e2.Normalized().x)) {
        t.triX = e1, t.triY = e2, t.uvX = uv1, t.uvY = uv2;
    } else {
        t.triX = e2, t.triY = e1, t.uvX = uv2, t.uvY = uv1;
    }
    // The texture bounds are those of the glyph before growing; they go to the shader with each
    // vertex.
    t.uvMin = _Min(Uv(a), Uv(b), Uv(c));
    t.uvMax = _Max(Uv(a), Uv(b), Uv(c));
    return t;
}

void GlyphOutlineModifier::Grow(UiVertex& v, float width, Vector2 centre, Vector2 triX, Vector2 triY,
                                Vector2 uvX, Vector2 uvY) {
    // Each corner moves away from the centre on both axes; a coordinate equal to the centre's goes
    // to the negative side.
    const float ox = v.position.x > centre.x ? width : -width;
    const float oy = v.position.y > centre.y ? width : -width;
    v.position.x += ox;
    v.position.y += oy;
    // The texture moves by the fraction of the edge the position moved along it, signed by the edge's
    // direction, so the quad's new border samples outside the glyph.
    const float kx = ox * InverseLength(triX) * (triX.x > 0 ? 1.0f : -1.0f);
    // For example, with width 2, a level edge 20 long and uvX = (0.1, 0), a right-hand corner gets
    // kx = 2 / 20 = 0.1 and its u grows by 0.01. If the edge runs leftwards, both kx and uvX
    // change sign and the result is the same.
    const float ky = oy * InverseLength(triY) * (triY.y > 0 ? 1.0f : -1.0f);
    v.uv0.x += kx * uvX.x + ky * uvY.x;
    v.uv0.y += kx * uvX.y + ky * uvY.y;
}

void GlyphOutlineModifier::AddCanvasChannels(ShaderChannels channels) const {
    const platform::ui::Graphic* graphic = GetGraphic();
    // Channels are added to those already set, because other graphics on the same canvas may
    // depend on them.
    if (platform::ui::Canvas* canvas = graphic ? graphic->GetCanvas() : nullptr)
        canvas->additionalShaderChannels = canvas->additionalShaderChannels | channels;
}

// --- UITextureLine

void UITextureLine::OnCreate() {
    platform::ui::Graphic* graphic = GetGraphic();
    if (!graphic) return;
    // A graphic whose material name contains kNamePart supplies the shared material if there is
    // none yet. This comes before checkMat, which puts that material on graphics that have a
    // different one.
    if (!s_sharedMat && graphic->GetMaterial()->Name().find(kNamePart) != std::string::npos)
        s_sharedMat = graphic->GetMaterial();
    checkMat();
}

bool UITextureLine::checkMat() {
    platform::ui::Graphic* graphic = GetGraphic();
    if (!graphic) return false;
    bool assigned = false;
    // The result is true only when the material was replaced; re-binding the shader below doesn't
    // count.
    if (s_sharedMat && s_sharedMat.Get() != graphic->GetMaterial()) {
        graphic->SetMaterial(s_sharedMat);
        assigned = true;
    }
    // A material from a downloaded bundle brings its own copy of the shader; draw with the device's.
    Material* material = graphic->GetMaterial();
    if (ShaderName(material).find(kNamePart) != std::string::npos) material->SetShaderByName(kShaderName);
    return assigned;
}

void UITextureLine::OnStart() {
    // TexCoord1 carries the glyph's texture rectangle, TexCoord2 the outline colour, TexCoord3 the
    // inline colour with the turn flag, and Normal the inner shadow offset.
    AddCanvasChannels(ShaderChannels::TexCoord1 | ShaderChannels::TexCoord2 | ShaderChannels::TexCoord3 |
                      ShaderChannels::Normal);
    _Refresh();
}

void UITextureLine::_Refresh() {
    // _SetNewPosAndUV reads these cached vectors and not the colour fields, so a changed colour
    // shows only after another _Refresh.
    vOutlineColor = Vector4(OutlineColor);
    vInlineColor = Vector4(InlineColor);
    if (platform::ui::Graphic* g = GetGraphic()) g->SetVerticesDirty();
}

void UITextureLine::ModifyMesh(platform::ui::MeshBuilder& builder) {
    Rewrite(builder, s_VertexList, [this] { _ProcessVertices(); });
}

void UITextureLine::_ProcessVertices() {
    // The quad has to make room for the outline and the shadow beyond it: widths of 2 and 3 move
    // each corner by 5 on both axes.
    const float width = OutlineWidth + OutShadowWidth;
    ForEachTriangle(s_VertexList, [&](UiVertex* v, const Triangle& t) {
        // A first edge that is not level in texture space: the atlas holds the glyph turned.
        const bool reverse = std::fabs(v[0].uv0.y - v[1].uv0.y) > platform::kSmallestPositiveFloat;
        // The rectangle comes from the frame, and the turn flag is worked out before the loop,
        // because the loop changes uv0 of the vertices it is read from.
        const Vector4 rect(t.uvMin.x, t.uvMin.y, t.uvMax.x, t.uvMax.y);
        for (int k = 0; k < 3; ++k)
            v[k] = _SetNewPosAndUV(v[k], width, t.centre, t.triX, t.triY, t.uvX, t.uvY, rect, reverse);
    });
}

UiVertex UITextureLine::_SetNewPosAndUV(UiVertex pVertex, float pOutLineWidth, Vector2 pPosCenter,
                                        Vector2 pTriangleX, Vector2 pTriangleY, Vector2 pUVX, Vector2 pUVY,
                                        Vector4 pUVO, bool reverse) const {
    Grow(pVertex, pOutLineWidth, pPosCenter, pTriangleX, pTriangleY, pUVX, pUVY);
    // The spare z and w of uv0 carry the two widths separately, since the shader can't tell them
    // apart from the grown position.
    pVertex.uv0.z = OutlineWidth;
    pVertex.uv0.w = OutShadowWidth;
    pVertex.uv1 = pUVO;
    pVertex.uv2 = vOutlineColor;
    // The fourth component holds the turn flag, so the alpha of InlineColor is not passed on.
    pVertex.uv3 = {vInlineColor.x, vInlineColor.y, vInlineColor.z, reverse ? -1.0f : 1.0f};
    // A turned glyph has its axes exchanged and mirrored in the atlas; the shader's offset follows.
    pVertex.normal = reverse ? platform::Vector3(-InShadowWidthY, -InShadowWidthX, 0)
                             : platform::Vector3(InShadowWidthX, InShadowWidthY, 0);
    return pVertex;
}

void UITextureLine::Describe(platform::reflect::ClassBuilder<UITextureLine>& c) {
    c.Name("UITextureLine")
        .Base<platform::ui::MeshModifier>()
        .Field("OutlineColor", &UITextureLine::OutlineColor)
        .Field("InlineColor", &UITextureLine::InlineColor)
        .Field("OutlineWidth", &UITextureLine::OutlineWidth)
        .Field("OutShadowWidth", &UITextureLine::OutShadowWidth)
        .Field("InShadowWidthX", &UITextureLine::InShadowWidthX)
        .Field("InShadowWidthY", &UITextureLine::InShadowWidthY)
        .Method("SetDirty", &UITextureLine::SetDirty);
}

// --- UITextureOutline

void UITextureOutline::OnCreate() {
    platform::ui::Graphic* graphic = GetGraphic();
    // The material stays null without a graphic; ShaderName then returns an empty name and the
    // re-binding is skipped.
    Material* material = graphic ? graphic->GetMaterial() : nullptr;
    // Re-binds a bundled copy of the shader to the device's.
    if (ShaderName(material) == kShaderName) material->SetShaderByName(kShaderName);
}

void UITextureOutline::OnStart() {
    // Tangent is needed here as well, because it carries half of the outline colour.
    AddCanvasChannels(ShaderChannels::TexCoord1 | ShaderChannels::TexCoord2 | ShaderChannels::TexCoord3 |
                      ShaderChannels::Tangent | ShaderChannels::Normal);
    _Refresh();
}

void UITextureOutline::_Refresh() {
    // The colour is split over two channels: red and green travel in uv3, blue and alpha in z and
    // w of the tangent.
    OutlineColorRG = {OutlineColor.r, OutlineColor.g};
    OutlineColorBA = {0, 0, OutlineColor.b, OutlineColor.a};
    if (platform::ui::Graphic* g = GetGraphic()) g->SetVerticesDirty();
}

void UITextureOutline::ModifyMesh(platform::ui::MeshBuilder& builder) {
    Rewrite(builder, s_VertexList, [this] { _ProcessVerticles(); });
}

void UITextureOutline::_ProcessVerticles() {
    ForEachTriangle(s_VertexList, [&](UiVertex* v, const Triangle& t) {
        for (int k = 0; k < 3; ++k)
            v[k] =
                _SetNewPosAndUV(v[k], OutlineWidth, t.centre, t.triX, t.triY, t.uvX, t.uvY, t.uvMin, t.uvMax);
    });
}

UiVertex UITextureOutline::_SetNewPosAndUV(UiVertex pVertex, float pOutLineWidth, Vector2 pPosCenter,
                                           Vector2 pTriangleX, Vector2 pTriangleY, Vector2 pUVX, Vector2 pUVY,
                                           Vector2 pUVMin, Vector2 pUVMax) const {
    Grow(pVertex, pOutLineWidth, pPosCenter, pTriangleX, pTriangleY, pUVX, pUVY);
    // The glyph's bounds take two channels here, the minimum in uv1 and the maximum in uv2, where
    // UITextureLine packs both into uv1.
    pVertex.uv1 = {pUVMin.x, pUVMin.y, 0, 0};
    pVertex.uv2 = {pUVMax.x, pUVMax.y, 0, 0};
    pVertex.uv3 = {OutlineColorRG.x, OutlineColorRG.y, 0, 0};
    pVertex.tangent = OutlineColorBA;
    // The width travels in z of the normal; uv0 keeps only its moved texture coordinates.
    pVertex.normal = platform::Vector3(0, 0, OutlineWidth);
    return pVertex;
}

void UITextureOutline::Describe(platform::reflect::ClassBuilder<UITextureOutline>& c) {
    c.Name("UITextureOutline")
        .Base<platform::ui::MeshModifier>()
        .Field("OutlineColor", &UITextureOutline::OutlineColor)
        .Field("OutlineWidth", &UITextureOutline::OutlineWidth);
}
