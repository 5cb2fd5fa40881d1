#pragma once
// Progress and slider visuals driven from Lua:
// - ProgressBar: a horizontal bar filled to a fraction of its fill area, by a shader clip that keeps the
//   sprite's 9-slice end caps ("UI/scissor_rect" with "_Range"), by a stencil mask that grows
//   ("UI/stencil_mask", reference 248), by a mask that slides in while the bar stays put, or by stretching
//   the bar; an optional blink image rides on the bar's tip.
// - ProgressSetting: a filled image that jumps to one of a list of preset fill amounts.
// - ToggleSlider: a multi-position switch that shows one toggle object, moves a marker to the matching
//   position and tints a plate.

#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/scene_object.h"
#include "platform/math/math.h"
#include "platform/ui/element.h"
#include "platform/ui/image.h"
#include "platform/ui/resources.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

enum class ProgressType { Horizontal = 0, Vertical = 1 };
enum class ProgressBarType { UVClip = 0, MaskClip = 1, InMaskClip = 2, Extend = 3 };

class ProgressBar : public platform::Component {
public:
    static constexpr float kStencilRef = 248;  // the mask writes it where it covers; the bar draws there only

    platform::Handle<platform::ui::UiElement> FillArea;  // its width is the 100 % length
    platform::Handle<platform::ui::Image> Bar;
    platform::Handle<platform::ui::Image> Blink;           // marker at the bar's tip
    platform::Handle<platform::ui::Image> Mask;            // for the mask types
    float minValue = 0;                                    // fraction shown at value 0
    float maxValue = 1;                                    // fraction shown at value 1
    ProgressType progressType = ProgressType::Horizontal;  // the fill is always horizontal
    // Read when the bar is created; changing it later changes the layout but not the materials.
    ProgressBarType barType = ProgressBarType::UVClip;
    // The elements of Bar, Blink and Mask, found when the bar is created.
    platform::Handle<platform::ui::UiElement> m_rtBar, m_rtBlink, m_rtMask;
    float m_Value = 0;
    // Kept for the Lua side.
    bool cdStart = false;
    bool editor = false;
    float cd = 20;

    float GetValue() const { return m_Value; }
    // Stores the value and lays the bar out.
    void SetValue(float value);
    // Fills the bar to f = minValue + (maxValue - minValue) * Value (Value clamped to 0 .. 1) of the fill
    // area's width, as barType says, and moves the blink to the tip. Nothing without a fill area.
    void CalcArea();

    static void Describe(platform::reflect::ClassBuilder<ProgressBar>& c);

protected:
    // Finds the elements and gives the bar (and mask) the materials barType needs.
    void OnCreate() override;

private:
    std::unique_ptr<platform::ui::Material> barMaterial_;
    std::unique_ptr<platform::ui::Material> maskMaterial_;
};

class ProgressSetting : public platform::Component {
public:
    std::vector<float> settings;                        // preset fill amounts
    platform::Handle<platform::ui::Image> graphic_bar;  // none: the object's own image

    // Sets the bar image's fill amount to settings[idx]; nothing when idx is outside the presets or there
    // is no image.
    void SetProgress(int idx);

    static void Describe(platform::reflect::ClassBuilder<ProgressSetting>& c);
};

class ToggleSlider : public platform::Component {
public:
    std::vector<platform::Handle<platform::SceneObject>> listToggles;       // one per position
    std::vector<platform::Handle<platform::SceneObject>> listTogglesPoses;  // marker positions
    platform::Handle<platform::SceneObject> toggleMark;
    platform::Handle<platform::ui::Image> imgPlate;
    int toggleValue = 0;
    std::vector<platform::Color> plateColorToggles;

    int GetValue() const { return toggleValue; }
    // Stores the value and lays the switch out.
    void SetValue(int value);
    // Shows toggle v = toggleValue alone, puts the marker on pose v and tints the plate with colour v
    // (marker and plate only when there are at least two poses or colours and v is one of them). Nothing
    // when v is negative or above the number of toggles; v equal to it hides every toggle.
    void CalcArea();

    static void Describe(platform::reflect::ClassBuilder<ToggleSlider>& c);
};
