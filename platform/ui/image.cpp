/*
 * Fills the meshes of sprite and raw texture graphics, and adds the shadow and outline effects on
 * top of finished meshes. Setters only store a value and mark the graphic dirty; the geometry is
 * produced later, when the graphic's rebuild calls the mesh step and then the modifiers. Both
 * image kinds emit their quads through one helper that drops empty ones. The effects read the mesh
 * back as a triangle list, put tinted copies in front of the original triangles and write the
 * result back, sharing one scratch list.
 */
#include "platform/ui/image.h"

#include <algorithm>

#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "platform/ui/canvas.h"
#include "platform/ui/element.h"

namespace platform::ui {
namespace {
// Takes the minimum corner first. Rectangles without a positive width and height add nothing,
// which callers rely on for empty slices; the uv values aren't checked, so they may run backwards.
void AddRectQuad(MeshBuilder& b, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                 float v1, Color32 c) {
    if (x1 <= x0 || y1 <= y0) return;
    const UiVertex quad[4] = {MakeVertex({x0, y1}, c, {u0, v1}), MakeVertex({x1, y1}, c, {u1, v1}),
                              MakeVertex({x1, y0}, c, {u1, v0}), MakeVertex({x0, y0}, c, {u0, v0})};
    b.AddQuad(quad);
}

// Border widths in rectangle units, shrunk evenly when the two sides together exceed `size`.
void FitBorders(float& low, float& high, float size) {
    // Borders of 30 and 50 in a size of 40 are scaled by 0.5 to 15 and 25, which keeps their ratio
    // and just fills the space. The test for a positive sum prevents a division by zero.
    const float sum = low + high;
    if (sum > size && sum > 0) {
        const float k = size / sum;
        low *= k;
        high *= k;
    }
}

// Modifiers of one class share a scratch list; the UI is built on the main thread only.
std::vector<UiVertex>& Scratch() {
    // Its contents mean something only within one ModifyMesh call; the next effect to run reuses
    // it.
    static std::vector<UiVertex> scratch;
    return scratch;
}
}  // namespace

void Image::SetSprite(Handle<Sprite> sprite) {
    sprite_ = sprite;
    SetVerticesDirty();
}

void Image::SetType(ImageType type) {
    type_ = type;
    SetVerticesDirty();
}

void Image::SetFillMethod(FillMethod method) {
    fillMethod_ = method;
    SetVerticesDirty();
}

void Image::SetFillAmount(float amount) {
    fillAmount_ = Clamp01(amount);
    SetVerticesDirty();
}

void Image::SetFillOrigin(int origin) {
    // Stored without a range check: the mesh step compares it with 0 only, so every other value
    // acts like 1.
    fillOrigin_ = origin;
    SetVerticesDirty();
}

// A missing or non-positive value on either side falls back to 100, which keeps the divisor
// positive. A sprite at 200 on a canvas at 100 gives 2, so 64 sprite pixels cover 32 rectangle
// units.
float Image::PixelsPerUnit() const {
    const Canvas* canvas = GetCanvas();
    const float reference =
        canvas && canvas->referencePixelsPerUnit > 0 ? canvas->referencePixelsPerUnit : 100;
    const float own = sprite_ && sprite_->pixelsPerUnit > 0 ? sprite_->pixelsPerUnit : 100;
    return own / reference;
}

void Image::SetNativeSize() {
    UiElement* e = Element();
    if (!sprite_ || !e) return;
    // With both anchors at the same point, the size delta alone determines the size, independent
    // of the parent's.
    e->SetAnchorMax(e->AnchorMin());
    e->SetSizeDelta(sprite_->rect.Size() / PixelsPerUnit());
    SetVerticesDirty();
}

Texture* Image::MainTexture() const {
    return sprite_ ? sprite_->texture.Get() : nullptr;
}

void Image::OnPopulateMesh(MeshBuilder& b) {
    const UiElement* e = Element();
    const Rect r = e ? e->GetRect() : Rect();
    const Color32 c = GetColor();
    const Vector4 uv = sprite_ ? sprite_->OuterUv() : Vector4(0, 0, 1, 1);
    float x0 = r.XMin(), y0 = r.YMin(), x1 = r.XMax(), y1 = r.YMax();
    float u0 = uv.x, v0 = uv.y, u1 = uv.z, v1 = uv.w;

    // A sliced image without a sprite or with an all-zero border falls through to the single quad
    // at the end.
    if (type_ == ImageType::Sliced && sprite_ && !(sprite_->border == Vector4::Zero())) {
        const Vector4 in = sprite_->InnerUv();
        const float ppu = PixelsPerUnit();
        // The border holds left, bottom, right, top in sprite pixels; dividing converts them to
        // rectangle units.
        float left = sprite_->border.x / ppu, bottom = sprite_->border.y / ppu;
        float right = sprite_->border.z / ppu, top = sprite_->border.w / ppu;
        FitBorders(left, right, r.width);
        FitBorders(bottom, top, r.height);
        // Four grid lines on each axis bound nine cells. The corners keep their border size while
        // the middle row and column stretch. For a width of 100 with borders 10 and 20 the x lines
        // are 0, 10, 80, 100; when borders of 15 and 25 fill a width of 40 they are 0, 15, 15, 40,
        // and the empty middle column is dropped by the helper.
        const float xs[4] = {x0, x0 + left, x1 - right, x1};
        const float ys[4] = {y0, y0 + bottom, y1 - top, y1};
        const float us[4] = {u0, in.x, in.z, u1};
        const float vs[4] = {v0, in.y, in.w, v1};
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                if (row == 1 && col == 1 && !fillCenter) continue;
                AddRectQuad(b, xs[col], ys[row], xs[col + 1], ys[row + 1], us[col], vs[row], us[col + 1],
                            vs[row + 1], c);
            }
        return;
    }
    // The rectangle and its uv range are cut by the same fraction, so the sprite is cropped rather
    // than squeezed. An amount of 0 leaves the mesh empty.
    if (type_ == ImageType::Filled) {
        if (fillAmount_ <= 0) return;
        const float f = fillAmount_;
        if (fillMethod_ == FillMethod::Horizontal) {
            if (fillOrigin_ == 0) {
                // With x from 0 to 200, u from 0 to 1 and an amount of 0.25, this keeps x 0 to 50
                // and u 0 to 0.25; the other origin keeps x 150 to 200 and u 0.75 to 1.
                x1 = x0 + (x1 - x0) * f;
                u1 = u0 + (u1 - u0) * f;
            } else {
                x0 = x1 - (x1 - x0) * f;
                u0 = u1 - (u1 - u0) * f;
            }
        } else if (fillOrigin_ == 0) {
            // Vertical fill from the bottom: the lower edge stays and the top comes down. The last
            // branch keeps the top edge instead.
            y1 = y0 + (y1 - y0) * f;
            v1 = v0 + (v1 - v0) * f;
        } else {
            y0 = y1 - (y1 - y0) * f;
            v0 = v1 - (v1 - v0) * f;
        }
    }
    AddRectQuad(b, x0, y0, x1, y1, u0, v0, u1, v1, c);
}

void RawImage::SetTexture(Handle<Texture> texture) {
    texture_ = texture;
    SetVerticesDirty();
}

void RawImage::SetUvRect(Rect r) {
    uvRect_ = r;
    SetVerticesDirty();
}

void RawImage::SetNativeSize() {
    UiElement* e = Element();
    if (!texture_ || !e) return;
    e->SetAnchorMax(e->AnchorMin());
    // A 256 by 128 texture with a uv rectangle 0.5 wide and 1 high gives 128 by 128. Unlike Image,
    // no pixels-per-unit scale is applied.
    e->SetSizeDelta({float(texture_->Width()) * uvRect_.width, float(texture_->Height()) * uvRect_.height});
    SetVerticesDirty();
}

void RawImage::OnPopulateMesh(MeshBuilder& b) {
    const UiElement* e = Element();
    const Rect r = e ? e->GetRect() : Rect();
    AddRectQuad(b, r.XMin(), r.YMin(), r.XMax(), r.YMax(), uvRect_.XMin(), uvRect_.YMin(), uvRect_.XMax(),
                uvRect_.YMax(), GetColor());
}

void Shadow::SetEffectColor(Color c) {
    effectColor_ = c;
    // The effect has no mesh of its own, so a change must mark the graphic beside it; without one
    // the value is only stored.
    if (Graphic* g = GetGraphic()) g->SetVerticesDirty();
}

void Shadow::SetEffectDistance(Vector2 d) {
    effectDistance_ = d;
    if (Graphic* g = GetGraphic()) g->SetVerticesDirty();
}

// Source and output must be different vectors, since appending can reallocate the storage being
// read.
void Shadow::AppendCopy(const std::vector<UiVertex>& source, Vector2 offset,
                        std::vector<UiVertex>& out) const {
    const Color32 tint = effectColor_;
    for (UiVertex v : source) {
        v.position.x += offset.x;
        v.position.y += offset.y;
        Color32 c = tint;
        // Multiplies the two alphas on a 0 to 255 scale: 128 and 128 give 16384 / 255 = 64. The
        // red, green and blue come from the tint alone.
        if (useGraphicAlpha) c.a = std::uint8_t((unsigned(c.a) * unsigned(v.color.a)) / 255u);
        v.color = c;
        out.push_back(v);
    }
}

void Shadow::ModifyMesh(MeshBuilder& b) {
    if (!IsActiveAndEnabled()) return;
    std::vector<UiVertex>& verts = Scratch();
    b.ReadTriangleList(verts);
    // A separate copy is needed because the scratch list is cleared and refilled from it below.
    const std::vector<UiVertex> original = verts;
    verts.clear();
    // The shadow goes in first, so the original triangles, appended after it, draw over it. A
    // quad's 6 list vertices become 12.
    AppendCopy(original, effectDistance_, verts);
    verts.insert(verts.end(), original.begin(), original.end());
    // Drops the mesh that was just read; otherwise the original triangles would be in it twice.
    b.Clear();
    b.AddTriangleList(verts);
}

void Outline::ModifyMesh(MeshBuilder& b) {
    if (!IsActiveAndEnabled()) return;
    std::vector<UiVertex>& verts = Scratch();
    b.ReadTriangleList(verts);
    const std::vector<UiVertex> original = verts;
    const Vector2 d = GetEffectDistance();
    verts.clear();
    // Flipping the signs covers all four diagonals, so the sign of the distance doesn't matter;
    // with a zero component the copies coincide in pairs. The vertex count grows fivefold, from 6
    // to 30 for a quad, and an effect that ran earlier is copied as well: a shadow followed by an
    // outline gives 60.
    for (const Vector2 offset :
         {Vector2(d.x, d.y), Vector2(d.x, -d.y), Vector2(-d.x, d.y), Vector2(-d.x, -d.y)})
        AppendCopy(original, offset, verts);
    verts.insert(verts.end(), original.begin(), original.end());
    b.Clear();
    b.AddTriangleList(verts);
}

// Scripts change these values through the setters, which clamp the fill amount and mark the mesh
// dirty; the m_ entries are read-only views of the stored fields.
void Image::Describe(reflect::ClassBuilder<Image>& c) {
    c.Name("UI.Image")
        .Base<MaskableGraphic>()
        .Enum<ImageType>(
            "Type",
            {{"Simple", ImageType::Simple}, {"Sliced", ImageType::Sliced}, {"Filled", ImageType::Filled}})
        .Enum<FillMethod>("FillMethod",
                          {{"Horizontal", FillMethod::Horizontal}, {"Vertical", FillMethod::Vertical}})
        .Property("sprite", &Image::GetSprite, &Image::SetSprite)
        .Property("type", &Image::GetType, &Image::SetType)
        .Property("fillMethod", &Image::GetFillMethod, &Image::SetFillMethod)
        .Property("fillAmount", &Image::GetFillAmount, &Image::SetFillAmount)
        .Property("fillOrigin", &Image::GetFillOrigin, &Image::SetFillOrigin)
        .Field("fillCenter", &Image::fillCenter)
        .Method("SetNativeSize", &Image::SetNativeSize)
        .Field("m_Sprite", &Image::sprite_, reflect::Access::Read)
        .Field("m_Type", &Image::type_, reflect::Access::Read)
        .Field("m_FillMethod", &Image::fillMethod_, reflect::Access::Read)
        .Field("m_FillAmount", &Image::fillAmount_, reflect::Access::Read)
        .Field("m_FillOrigin", &Image::fillOrigin_, reflect::Access::Read);
}

void RawImage::Describe(reflect::ClassBuilder<RawImage>& c) {
    c.Name("UI.RawImage")
        .Base<MaskableGraphic>()
        .Property("texture", &RawImage::GetTexture, &RawImage::SetTexture)
        .Property("uvRect", &RawImage::GetUvRect, &RawImage::SetUvRect)
        .Method("SetNativeSize", &RawImage::SetNativeSize)
        .Field("m_Texture", &RawImage::texture_, reflect::Access::Read)
        .Field("m_UVRect", &RawImage::uvRect_, reflect::Access::Read);
}

void Shadow::Describe(reflect::ClassBuilder<Shadow>& c) {
    c.Name("UI.Shadow")
        .Base<MeshModifier>()
        .Property("effectColor", &Shadow::GetEffectColor, &Shadow::SetEffectColor)
        .Property("effectDistance", &Shadow::GetEffectDistance, &Shadow::SetEffectDistance)
        .Field("useGraphicAlpha", &Shadow::useGraphicAlpha)
        .Field("m_EffectColor", &Shadow::effectColor_, reflect::Access::Read)
        .Field("m_EffectDistance", &Shadow::effectDistance_, reflect::Access::Read);
}

// Adds no entries of its own; colour, distance and the alpha switch come from the Shadow base.
void Outline::Describe(reflect::ClassBuilder<Outline>& c) {
    c.Name("UI.Outline").Base<Shadow>();
}

}  // namespace platform::ui
