#pragma once
// Mesh modifiers that recolour the vertices of a UI graphic (usually a text) without a shader:
// GradientColor multiplies them by a four-sided colour gradient, GradientAlpha does the same for alpha
// alone, and BlendColor blends one colour into every vertex.
//
// Each rewrites the mesh as a triangle list (six vertices a glyph or quad) while it is active and enabled,
// and leaves it alone otherwise. For the gradients, tv runs from 0 at the lowest to 1 at the highest vertex
// and th from 0 at the leftmost to 1 at the rightmost, over the whole mesh or, with split gradients, over
// each glyph's six vertices; a flat extent gives 0. The offsets shift those parameters before they pick the
// colour (the result clamped to the ends). Setting a property to a new value marks the graphic dirty.

#include <vector>

#include "platform/math/math.h"
#include "platform/ui/graphic.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

namespace UiEffect {

// What the three have in common: the rewrite of the mesh and the refresh on a change.
class VertexColorModifier : public platform::ui::MeshModifier {
public:
    void ModifyMesh(platform::ui::MeshBuilder& builder) final;

protected:
    // Recolours the triangle list in place.
    virtual void Apply(std::vector<platform::ui::UiVertex>& vertices) const = 0;
    // Stores a changed value and marks the graphic dirty; nothing when the value is the same.
    template <class V>
    void Change(V& field, V value) {
        if (field == value) return;
        field = value;
        if (platform::ui::Graphic* g = GetGraphic()) g->SetVerticesDirty();
    }
};

// The parameters both gradients share.
class GradientModifier : public VertexColorModifier {
public:
    // Clamped to -1 .. 1.
    float GetGradientOffsetVertical() const { return m_gradientOffsetVertical; }
    void SetGradientOffsetVertical(float offset);
    float GetGradientOffsetHorizontal() const { return m_gradientOffsetHorizontal; }
    void SetGradientOffsetHorizontal(float offset);
    // A gradient per glyph instead of one over the whole mesh.
    bool GetSplitTextGradient() const { return m_splitTextGradient; }
    void SetSplitTextGradient(bool split) { Change(m_splitTextGradient, split); }

protected:
    // Calls apply(vertex, tv, th) for each vertex, with the offsets added to tv and th.
    template <class F>
    void ForEachVertex(std::vector<platform::ui::UiVertex>& vertices, F&& apply) const;
    // Adds the shared properties to a gradient's description.
    template <class T>
    static void DescribeShared(platform::reflect::ClassBuilder<T>& c);

    float m_gradientOffsetVertical = 0;
    float m_gradientOffsetHorizontal = 0;
    bool m_splitTextGradient = false;
};

class GradientColor : public GradientModifier {
public:
    static constexpr int ONE_TEXT_VERTEX = 6;  // vertices of one glyph in a triangle list

    platform::Color GetColorTop() const { return m_colorTop; }
    void SetColorTop(platform::Color c) { Change(m_colorTop, c); }
    platform::Color GetColorBottom() const { return m_colorBottom; }
    void SetColorBottom(platform::Color c) { Change(m_colorBottom, c); }
    platform::Color GetColorLeft() const { return m_colorLeft; }
    void SetColorLeft(platform::Color c) { Change(m_colorLeft, c); }
    platform::Color GetColorRight() const { return m_colorRight; }
    void SetColorRight(platform::Color c) { Change(m_colorRight, c); }

    static void Describe(platform::reflect::ClassBuilder<GradientColor>& c);

protected:
    // Each vertex colour times the bottom-to-top colour at tv and the left-to-right colour at th.
    void Apply(std::vector<platform::ui::UiVertex>& vertices) const override;

private:
    platform::Color m_colorTop = platform::Color::White();
    platform::Color m_colorBottom = platform::Color::White();
    platform::Color m_colorLeft = platform::Color::White();
    platform::Color m_colorRight = platform::Color::White();
};

class GradientAlpha : public GradientModifier {
public:
    // Each clamped to 0 .. 1.
    float GetAlphaTop() const { return m_alphaTop; }
    void SetAlphaTop(float a) { Change(m_alphaTop, platform::Clamp01(a)); }
    float GetAlphaBottom() const { return m_alphaBottom; }
    void SetAlphaBottom(float a) { Change(m_alphaBottom, platform::Clamp01(a)); }
    float GetAlphaLeft() const { return m_alphaLeft; }
    void SetAlphaLeft(float a) { Change(m_alphaLeft, platform::Clamp01(a)); }
    float GetAlphaRight() const { return m_alphaRight; }
    void SetAlphaRight(float a) { Change(m_alphaRight, platform::Clamp01(a)); }

    static void Describe(platform::reflect::ClassBuilder<GradientAlpha>& c);

protected:
    // Each vertex alpha times the bottom-to-top alpha at tv and the left-to-right alpha at th (the product
    // clamped and truncated to a byte); red, green and blue stay.
    void Apply(std::vector<platform::ui::UiVertex>& vertices) const override;

private:
    float m_alphaTop = 1;
    float m_alphaBottom = 1;
    float m_alphaLeft = 1;
    float m_alphaRight = 1;
};

enum class BlendMode { Multiply = 0, Additive = 1, Subtractive = 2, Override = 3 };

class BlendColor : public VertexColorModifier {
public:
    BlendMode GetBlendMode() const { return m_blendMode; }
    void SetBlendMode(BlendMode mode) { Change(m_blendMode, mode); }
    platform::Color GetColor() const { return m_color; }
    void SetColor(platform::Color c) { Change(m_color, c); }

    static void Describe(platform::reflect::ClassBuilder<BlendColor>& c);

protected:
    // Replaces each vertex's red, green and blue by the blend of its colour with `color` (each clamped to
    // a byte); alpha stays. A mode outside the four leaves the vertices as they are.
    void Apply(std::vector<platform::ui::UiVertex>& vertices) const override;

private:
    BlendMode m_blendMode = BlendMode::Multiply;
    platform::Color m_color = platform::Color::White();
};

}  // namespace UiEffect
