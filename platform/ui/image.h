#pragma once
// Image (a sprite: simple, sliced or filled), raw image (a texture and a uv rectangle), and the shadow
// and outline mesh effects.

#include <vector>

#include "platform/ui/graphic.h"
#include "platform/ui/resources.h"

namespace platform::ui {

enum class ImageType { Simple, Sliced, Filled };
enum class FillMethod { Horizontal, Vertical };

class Image : public MaskableGraphic {
public:
    Handle<Sprite> GetSprite() const { return sprite_; }
    void SetSprite(Handle<Sprite> sprite);
    ImageType GetType() const { return type_; }
    void SetType(ImageType type);
    FillMethod GetFillMethod() const { return fillMethod_; }
    void SetFillMethod(FillMethod method);
    // Clamped to [0, 1].
    float GetFillAmount() const { return fillAmount_; }
    void SetFillAmount(float amount);
    // 0 fills from the left (bottom), 1 from the right (top).
    int GetFillOrigin() const { return fillOrigin_; }
    void SetFillOrigin(int origin);
    bool fillCenter = true;

    // Sprite pixels per rectangle unit: the sprite's pixels per unit over the canvas's reference.
    float PixelsPerUnit() const;
    // Sizes the rectangle to the sprite's pixel size (in rectangle units); nothing without a sprite.
    void SetNativeSize();
    Texture* MainTexture() const override;

    static void Describe(reflect::ClassBuilder<Image>& c);

protected:
    void OnPopulateMesh(MeshBuilder& builder) override;

private:
    Handle<Sprite> sprite_;
    ImageType type_ = ImageType::Simple;
    FillMethod fillMethod_ = FillMethod::Horizontal;
    float fillAmount_ = 1;
    int fillOrigin_ = 0;
};

class RawImage : public MaskableGraphic {
public:
    Handle<Texture> GetTexture() const { return texture_; }
    void SetTexture(Handle<Texture> texture);
    // The part of the texture shown, in texture coordinates.
    Rect GetUvRect() const { return uvRect_; }
    void SetUvRect(Rect r);
    // Sizes the rectangle to the shown part of the texture, in pixels.
    void SetNativeSize();
    Texture* MainTexture() const override { return texture_.Get(); }

    static void Describe(reflect::ClassBuilder<RawImage>& c);

protected:
    void OnPopulateMesh(MeshBuilder& builder) override;

private:
    Handle<Texture> texture_;
    Rect uvRect_{0, 0, 1, 1};
};

// Draws a copy of the mesh, offset and tinted, beneath it. Does nothing while disabled.
class Shadow : public MeshModifier {
public:
    Color GetEffectColor() const { return effectColor_; }
    void SetEffectColor(Color c);
    Vector2 GetEffectDistance() const { return effectDistance_; }
    void SetEffectDistance(Vector2 d);
    // Whether the copies take the alpha of the vertices they copy as well.
    bool useGraphicAlpha = true;

    void ModifyMesh(MeshBuilder& builder) override;

    static void Describe(reflect::ClassBuilder<Shadow>& c);

protected:
    // Appends to `out` a tinted copy of `source` moved by `offset`.
    void AppendCopy(const std::vector<UiVertex>& source, Vector2 offset, std::vector<UiVertex>& out) const;

private:
    Color effectColor_{0, 0, 0, 0.5f};
    Vector2 effectDistance_{1, -1};
};

// Four shadow copies, one towards each diagonal, beneath the mesh.
class Outline : public Shadow {
public:
    void ModifyMesh(MeshBuilder& builder) override;

    static void Describe(reflect::ClassBuilder<Outline>& c);
};

}  // namespace platform::ui
