/*
 * ModifyMesh unpacks the mesh into a triangle list, lets the subclass's Apply recolour it in
 * place, and puts the list back. Both gradients get their vertex parameters from ForEachVertex,
 * which measures the bounds and passes shifted positions to a lambda; BlendColor needs no
 * positions and loops directly. Vertices are neither added nor moved, so the grouping in sixes
 * that split gradients count on survives several modifiers on one graphic.
 */
#include "host/widgets/effects/vertex_colors.h"

#include <algorithm>

#include "platform/reflect/registry.h"

using platform::Color;
using platform::Color32;
using platform::ui::UiVertex;

namespace UiEffect {

void VertexColorModifier::ModifyMesh(platform::ui::MeshBuilder& builder) {
    if (!IsActiveAndEnabled()) return;
    // One list for every rewrite: meshes are rebuilt one at a time, and it keeps its capacity.
    static std::vector<UiVertex> scratch;
    // The list has to be read before Clear empties the builder. Because scratch is shared by all
    // modifiers, Apply must not set off another ModifyMesh, which would overwrite the vertices
    // being worked on.
    builder.ReadTriangleList(scratch);
    Apply(scratch);
    builder.Clear();
    builder.AddTriangleList(scratch);
}

void GradientModifier::SetGradientOffsetVertical(float offset) {
    // Clamping comes before the comparison in Change, so going from 1.5 to 2 stores 1 both times
    // and the second call doesn't dirty the graphic.
    Change(m_gradientOffsetVertical, std::clamp(offset, -1.0f, 1.0f));
}

void GradientModifier::SetGradientOffsetHorizontal(float offset) {
    Change(m_gradientOffsetHorizontal, std::clamp(offset, -1.0f, 1.0f));
}

// The definition can stay in this source file because its callers are here too; a gradient in
// another file would need it visible there.
template <class F>
void GradientModifier::ForEachVertex(std::vector<UiVertex>& vertices, F&& apply) const {
    const std::size_t n = vertices.size();
    // An empty mesh makes span 0 without split gradients, but the loop body, with its modulo, then
    // never runs.
    const std::size_t span = m_splitTextGradient ? std::size_t(GradientColor::ONE_TEXT_VERTEX) : n;
    float minX = 0, minY = 0, width = 0, height = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Bounds are measured once at the start of each group and reused for the rest of it: 12
        // split vertices are measured at i = 0 and i = 6. The callback must therefore leave
        // positions alone.
        if (i % span == 0) {
            // The min keeps a last group of fewer than six vertices inside the list.
            const std::size_t end = std::min(n, i + span);
            float maxX = vertices[i].position.x, maxY = vertices[i].position.y;
            minX = maxX, minY = maxY;
            for (std::size_t k = i + 1; k < end; ++k) {
                const platform::Vector3 p = vertices[k].position;
                minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
                minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
            }
            width = maxX - minX, height = maxY - minY;
        }
        UiVertex& v = vertices[i];
        // For a group spanning y 10 to 30, a vertex at 15 gets 0.25, and an offset of 0.5 makes
        // that 0.75. The sum isn't clamped here, so the callback can receive values from -1 to 2.
        const float tv = height > 0 ? (v.position.y - minY) / height : 0.0f;
        const float th = width > 0 ? (v.position.x - minX) / width : 0.0f;
        apply(v, tv + m_gradientOffsetVertical, th + m_gradientOffsetHorizontal);
    }
}

template <class T>
void GradientModifier::DescribeShared(platform::reflect::ClassBuilder<T>& c) {
    c.Property("gradientOffsetVertical", &GradientModifier::GetGradientOffsetVertical,
               &GradientModifier::SetGradientOffsetVertical)
        .Property("gradientOffsetHorizontal", &GradientModifier::GetGradientOffsetHorizontal,
                  &GradientModifier::SetGradientOffsetHorizontal)
        .Property("splitTextGradient", &GradientModifier::GetSplitTextGradient,
                  &GradientModifier::SetSplitTextGradient);
}

void GradientColor::Apply(std::vector<UiVertex>& vertices) const {
    ForEachVertex(vertices, [this](UiVertex& v, float tv, float th) {
        const Color vertical = Color::Lerp(m_colorBottom, m_colorTop, tv);
        const Color horizontal = Color::Lerp(m_colorLeft, m_colorRight, th);
        // The two gradients multiply, so a pair of sides left white has no effect. The product
        // includes alpha, so translucent side colours also fade the vertex.
        v.color = Color32(Color(v.color) * vertical * horizontal);
    });
}

void GradientAlpha::Apply(std::vector<UiVertex>& vertices) const {
    ForEachVertex(vertices, [this](UiVertex& v, float tv, float th) {
        const float a = float(v.color.a) / 255.0f * platform::Lerp(m_alphaBottom, m_alphaTop, tv) *
                        platform::Lerp(m_alphaLeft, m_alphaRight, th);
        // The conversion truncates: a full alpha halved by the gradient gives 127.5 and is stored
        // as 127.
        v.color.a = std::uint8_t(platform::Clamp01(a) * 255.0f);
    });
}

void BlendColor::Apply(std::vector<UiVertex>& vertices) const {
    for (UiVertex& v : vertices) {
        const Color c(v.color);
        Color blended;
        switch (m_blendMode) {
            case BlendMode::Multiply:
                blended = c * m_color;
                break;
            case BlendMode::Additive:
                blended = c + m_color;
                break;
            case BlendMode::Subtractive:
                blended = c - m_color;
                break;
            case BlendMode::Override:
                blended = m_color;
                break;
            default:
                // Skips the write below, since blended holds no result for an unknown mode.
                continue;
        }
        // The blend also runs on alpha, so only the three colour bytes are taken from it and the
        // vertex's own alpha is put back.
        const Color32 rgb(blended);
        v.color = Color32(rgb.r, rgb.g, rgb.b, v.color.a);
    }
}

void GradientColor::Describe(platform::reflect::ClassBuilder<GradientColor>& c) {
    // The registration takes an address, and static storage keeps it valid after this function
    // returns.
    static constexpr int kOneTextVertex = ONE_TEXT_VERTEX;
    c.Name("UiEffect.GradientColor")
        .Base<platform::ui::MeshModifier>()
        .StaticField("ONE_TEXT_VERTEX", &kOneTextVertex)
        .Property("colorTop", &GradientColor::GetColorTop, &GradientColor::SetColorTop)
        .Property("colorBottom", &GradientColor::GetColorBottom, &GradientColor::SetColorBottom)
        .Property("colorLeft", &GradientColor::GetColorLeft, &GradientColor::SetColorLeft)
        .Property("colorRight", &GradientColor::GetColorRight, &GradientColor::SetColorRight);
    // The base registered above is MeshModifier, so the properties of the class in between have to
    // be added to each gradient's own description.
    DescribeShared(c);
}

void GradientAlpha::Describe(platform::reflect::ClassBuilder<GradientAlpha>& c) {
    c.Name("UiEffect.GradientAlpha")
        .Base<platform::ui::MeshModifier>()
        .Property("alphaTop", &GradientAlpha::GetAlphaTop, &GradientAlpha::SetAlphaTop)
        .Property("alphaBottom", &GradientAlpha::GetAlphaBottom, &GradientAlpha::SetAlphaBottom)
        .Property("alphaLeft", &GradientAlpha::GetAlphaLeft, &GradientAlpha::SetAlphaLeft)
        .Property("alphaRight", &GradientAlpha::GetAlphaRight, &GradientAlpha::SetAlphaRight);
    DescribeShared(c);
}

void BlendColor::Describe(platform::reflect::ClassBuilder<BlendColor>& c) {
    c.Name("UiEffect.BlendColor")
        .Base<platform::ui::MeshModifier>()
        .Enum<BlendMode>("BlendMode", {{"Multiply", BlendMode::Multiply},
                                       {"Additive", BlendMode::Additive},
                                       {"Subtractive", BlendMode::Subtractive},
                                       {"Override", BlendMode::Override}})
        .Property("blendMode", &BlendColor::GetBlendMode, &BlendColor::SetBlendMode)
        .Property("color", &BlendColor::GetColor, &BlendColor::SetColor);
}

}  // namespace UiEffect
