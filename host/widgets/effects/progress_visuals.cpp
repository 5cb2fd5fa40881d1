/*
 * Turns a single number into the look of three widgets: a bar, an image with preset fill amounts
 * and a multi-way toggle. ProgressBar::OnCreate finds the elements and sets up the materials that
 * barType needs, and CalcArea, run by each SetValue, relies on both. ToggleSlider has the same
 * path from SetValue to CalcArea but needs no preparation, and ProgressSetting looks up its image
 * on first use.
 */
#include "host/widgets/effects/progress_visuals.h"

#include <string>
#include <string_view>

#include "platform/reflect/registry.h"

using platform::Vector3;
using platform::ui::Image;
using platform::ui::Material;
using platform::ui::UiElement;

namespace {
constexpr std::string_view kScissorShader = "UI/scissor_rect";
constexpr std::string_view kStencilMaskShader = "UI/stencil_mask";
// Stencil encodings the mask shaders read.
constexpr float kCompNever = 1, kCompEqual = 3;
constexpr float kOpKeep = 0, kOpReplace = 2;

// An image's element. Graphics add theirs when they are created, which in a template's subtree may come
// after the bar's own creation.
UiElement* ElementOf(const platform::Handle<Image>& image) {
    return image ? platform::ui::EnsureElement(image->Owner()) : nullptr;
}

// Whether the graphic's own material is a material of that name.
bool HasMaterialNamed(const Image& image, std::string_view name) {
    // Looks at the explicit material alone, so a graphic drawing with the default one does not
    // match.
    const Material* m = image.GetExplicitMaterial().Get();
    return m && m->Name() == name;
}

std::unique_ptr<Material> NewMaterial(std::string_view shader) {
    // The material is named after its shader, which lets HasMaterialNamed recognise a graphic that
    // already has one.
    return std::make_unique<Material>(platform::ui::Shader::Find(shader), std::string(shader));
}

// The texture fraction the clip shader shows for a bar `b` units long on a fill area `fill` wide, so that
// both end caps of the sprite (borders `left` and `right` of `spriteWidth` pixels) keep their size and
// only the middle stretches. A bar without a sprite shows the plain fraction.
float ClipRange(float b, float fill, float left, float right, float spriteWidth, float fraction) {
    if (spriteWidth <= 0) return fraction;
    // Inside the left cap one unit shows one sprite pixel: with a sprite 100 wide, b = 10 gives
    // 0.1.
    if (b < left) return b / spriteWidth;
    // The right cap is measured from the far end: on a fill of 200 with the same sprite, b = 190
    // gives (100 - 10) / 100 = 0.9.
    if (b > fill - right) return (spriteWidth - (fill - b)) / spriteWidth;
    const float middle = fill - left - right;
    if (middle <= 0) return left / spriteWidth;  // no middle to stretch: b sits on the joint of the caps
    // Between the caps the fraction grows evenly: with both borders 20, b = 100 gives 0.2 + 0.6 *
    // 80 / 160 = 0.5. At either joint the result equals that of the neighbouring cap, so the edge
    // moves without a jump.
    return left / spriteWidth + (1 - left / spriteWidth - right / spriteWidth) * (b - left) / middle;
}
}  // namespace

// --- ProgressBar

void ProgressBar::OnCreate() {
    // Resolved before the check for a bar, because CalcArea moves the blink even when there is no
    // bar.
    m_rtBlink = ElementOf(Blink);
    m_rtMask = ElementOf(Mask);
    Image* bar = Bar.Get();
    if (!bar) return;
    m_rtBar = ElementOf(Bar);
    switch (barType) {
        case ProgressBarType::MaskClip:
            // A mask that already has a material of this name counts as set up, and then the bar's
            // material is left alone as well.
            if (Image* mask = Mask.Get(); mask && !HasMaterialNamed(*mask, kStencilMaskShader)) {
                // The copy keeps the bar's shader and properties while the stencil test stays off
                // the material it may share with other graphics.
                barMaterial_ = bar->GetMaterial()->Copy();
                barMaterial_->SetFloat("_Stencil", kStencilRef);
                barMaterial_->SetFloat("_StencilComp", kCompEqual);
                barMaterial_->SetFloat("_StencilOp", kOpKeep);
                // SetMaterial gets a plain pointer; barMaterial_ is what owns the material.
                bar->SetMaterial(barMaterial_.get());
                maskMaterial_ = NewMaterial(kStencilMaskShader);
                maskMaterial_->SetFloat("_Stencil", kStencilRef);
                // The test fails everywhere, so the mask shows no colour and its fail operation
                // writes the reference that the bar then tests for.
                maskMaterial_->SetFloat("_StencilComp", kCompNever);
                maskMaterial_->SetFloat("_StencilOp", kOpReplace);
                maskMaterial_->SetFloat("_StencilOpFail", kOpReplace);
                mask->SetMaterial(maskMaterial_.get());
            }
            break;
        case ProgressBarType::UVClip:
            if (!HasMaterialNamed(*bar, kScissorShader)) {
                barMaterial_ = NewMaterial(kScissorShader);
                bar->SetMaterial(barMaterial_.get());
            }
            break;
        case ProgressBarType::InMaskClip:
        case ProgressBarType::Extend:
            // These two types work by moving or resizing elements, so the bar goes back to drawing
            // without a material of its own.
            bar->SetMaterial(nullptr);
            break;
    }
}

void ProgressBar::SetValue(float value) {
    // The value is stored as given; clamping happens in CalcArea, so the stored number can lie
    // outside 0 to 1.
    m_Value = value;
    CalcArea();
}

void ProgressBar::CalcArea() {
    const UiElement* fillArea = FillArea.Get();
    if (!fillArea) return;
    // Maps the value into the range the bar may show: with minValue 0.1 and maxValue 0.9, a value
    // of 0.25 gives 0.1 + 0.8 * 0.25 = 0.3, which is 60 units of a fill area 200 wide.
    const float f = minValue + (maxValue - minValue) * platform::Clamp01(m_Value);
    const float W = fillArea->Size().x;
    UiElement* bar = m_rtBar.Get();
    UiElement* mask = m_rtMask.Get();
    if (Image* image = Bar.Get()) {
        switch (barType) {
            case ProgressBarType::UVClip:
                // Only the bar's own material: the shared default one must not be clipped.
                if (Material* m = image->GetExplicitMaterial().Get()) {
                    // Without a sprite the borders and width are zero, and ClipRange then returns
                    // f itself.
                    const platform::ui::Sprite* sprite = image->GetSprite().Get();
                    const platform::Vector4 border = sprite ? sprite->border : platform::Vector4();
                    m->SetFloat("_Range",
                                ClipRange(f * W, W, border.x, border.z, sprite ? sprite->rect.width : 0, f));
                }
                break;
            case ProgressBarType::MaskClip:
                // The bar keeps its full size; the width of the mask decides how much of it passes
                // the stencil test.
                if (mask) mask->SetSizeWithCurrentAnchors(platform::ui::Axis::Horizontal, f * W);
                break;
            case ProgressBarType::InMaskClip: {
                // The mask slides in from the left while the bar, inside it, stays put on screen.
                const float g = 1 - f;
                // The two shifts cancel out for a bar that is a child of the mask: at f = 0.25 and
                // W = 200 the mask moves to -150 and the bar to 150. Both also get y and z set to
                // 0.
                if (mask) mask->SetLocalPosition(Vector3(-g * W, 0, 0));
                if (bar) bar->SetLocalPosition(Vector3(g * W, 0, 0));
                break;
            }
            case ProgressBarType::Extend:
                if (bar) bar->SetSizeWithCurrentAnchors(platform::ui::Axis::Horizontal, f * W);
                break;
        }
    }
    // The blink marks the end of the fill for every bar type and keeps its own height.
    if (UiElement* blink = m_rtBlink.Get()) blink->SetAnchoredPosition({f * W, blink->AnchoredPosition().y});
}

void ProgressBar::Describe(platform::reflect::ClassBuilder<ProgressBar>& c) {
    c.Name("ProgressBar")
        .Enum<ProgressType>("ProgressType",
                            {{"Horizontal", ProgressType::Horizontal}, {"Vertical", ProgressType::Vertical}})
        .Enum<ProgressBarType>("ProgressBarType", {{"UVClip", ProgressBarType::UVClip},
                                                   {"MaskClip", ProgressBarType::MaskClip},
                                                   {"InMaskClip", ProgressBarType::InMaskClip},
                                                   {"Extend", ProgressBarType::Extend}})
        .Field("FillArea", &ProgressBar::FillArea)
        .Field("Bar", &ProgressBar::Bar)
        .Field("Blink", &ProgressBar::Blink)
        .Field("Mask", &ProgressBar::Mask)
        .Field("minValue", &ProgressBar::minValue)
        .Field("maxValue", &ProgressBar::maxValue)
        .Field("progressType", &ProgressBar::progressType)
        .Field("barType", &ProgressBar::barType)
        .Field("m_rtBar", &ProgressBar::m_rtBar)
        .Field("m_rtBlink", &ProgressBar::m_rtBlink)
        .Field("m_rtMask", &ProgressBar::m_rtMask)
        .Field("m_Value", &ProgressBar::m_Value)
        .Field("cdStart", &ProgressBar::cdStart)
        .Field("editor", &ProgressBar::editor)
        .Field("cd", &ProgressBar::cd)
        .Property("Value", &ProgressBar::GetValue, &ProgressBar::SetValue);
}

// --- ProgressSetting

void ProgressSetting::SetProgress(int idx) {
    // An index without a setting leaves the bar as it was.
    if (idx < 0 || idx >= int(settings.size())) return;
    // An image assigned beforehand is kept; otherwise the one on this object is looked up and
    // remembered.
    if (!graphic_bar) graphic_bar = Owner()->GetComponent<Image>();
    if (Image* bar = graphic_bar.Get()) bar->SetFillAmount(settings[std::size_t(idx)]);
}

void ProgressSetting::Describe(platform::reflect::ClassBuilder<ProgressSetting>& c) {
    c.Name("ProgressSetting")
        .Field("settings", &ProgressSetting::settings)
        .Field("graphic_bar", &ProgressSetting::graphic_bar)
        .Method("SetProgress", &ProgressSetting::SetProgress);
}

// --- ToggleSlider

void ToggleSlider::SetValue(int value) {
    // Stored even when CalcArea rejects it, so toggleValue can differ from what is displayed.
    toggleValue = value;
    CalcArea();
}

void ToggleSlider::CalcArea() {
    const int v = toggleValue;
    // A value equal to the number of toggles is let through and switches all of them off: with
    // three toggles, 2 shows the last and 3 shows none.
    if (v < 0 || v > int(listToggles.size())) return;
    for (std::size_t i = 0; i < listToggles.size(); ++i)
        if (platform::SceneObject* toggle = listToggles[i].Get()) toggle->SetActive(int(i) == v);
    const std::size_t at = std::size_t(v);
    // A list with fewer than two poses is ignored, and the mark stays put.
    if (toggleMark && listTogglesPoses.size() >= 2 && at < listTogglesPoses.size()) {
        auto* mark = toggleMark->GetComponent<UiElement>();
        const platform::SceneObject* pose = listTogglesPoses[at].Get();
        const auto* poseElement = pose ? pose->GetComponent<UiElement>() : nullptr;
        // Local positions are copied as they are, so the mark lands on the pose when both have
        // parents placed alike.
        if (mark && poseElement) mark->SetLocalPosition(poseElement->LocalPosition());
    }
    // The colour list has its own bounds, so the plate can change colour without any poses being
    // set.
    if (imgPlate && plateColorToggles.size() >= 2 && at < plateColorToggles.size())
        imgPlate->SetColor(plateColorToggles[at]);
}

void ToggleSlider::Describe(platform::reflect::ClassBuilder<ToggleSlider>& c) {
    c.Name("ToggleSlider")
        .Field("listToggles", &ToggleSlider::listToggles)
        .Field("listTogglesPoses", &ToggleSlider::listTogglesPoses)
        .Field("toggleMark", &ToggleSlider::toggleMark)
        .Field("imgPlate", &ToggleSlider::imgPlate)
        .Field("toggleValue", &ToggleSlider::toggleValue)
        .Field("plateColorToggles", &ToggleSlider::plateColorToggles)
        .Property("Value", &ToggleSlider::GetValue, &ToggleSlider::SetValue);
}
