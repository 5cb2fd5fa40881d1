/*
 * Drives a circle in a shader through two material properties. OnCreate sizes the element and
 * keeps a handle to its graphic's writable material; FocusTo sets the centre at once and restarts
 * the timer, and OnUpdate moves the radius on until the duration is used up. Without a graphic the
 * timer still runs, but nothing is drawn differently.
 */
#include "host/widgets/effects/focus_mask.h"

#include <algorithm>
#include <limits>

#include "host/widgets/effects/material_keeper.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/reflect/registry.h"
#include "platform/ui/element.h"
#include "platform/ui/graphic.h"

void FocusMask::OnCreate() {
    platform::ui::UiElement* element = platform::ui::EnsureElement(Owner());
    element->SetSizeWithCurrentAnchors(platform::ui::Axis::Horizontal, kSize);
    element->SetSizeWithCurrentAnchors(platform::ui::Axis::Vertical, kSize);
    if (auto* graphic = Owner()->GetComponent<platform::ui::Graphic>()) {
        platform::ui::Material& mat = MaterialKeeper::Writable(*graphic);
        if (const platform::ui::Shader* shader = mat.GetShader().Get()) mat.SetShaderByName(shader->Name());
        mat_focus = &mat;
    }
}

void FocusMask::FocusTo(platform::Vector2 pos, float startR, float targetR, float duration) {
    f_startR = startR;
    f_targetR = targetR;
    f_duration = duration;
    f_timer = 0;
    if (platform::ui::Material* mat = mat_focus.Get())
        mat->SetVector(kCenterProperty, {pos.x / kSize + 0.5f, pos.y / kSize + 0.5f, 0, 0});
    // A zero or negative duration starts at the target, and OnUpdate then returns before dividing
    // by it.
    LerpRadius(duration < std::numeric_limits<float>::denorm_min() ? 1 : 0);
}

void FocusMask::OnUpdate() {
    if (!(f_duration > f_timer)) return;
    f_timer += float(platform::Time::DeltaTime());
    // The last step may exceed 1, which LerpRadius clamps, so the radius stops at f_targetR.
    LerpRadius(f_timer / f_duration);
}

void FocusMask::LerpRadius(float lerp) {
    if (platform::ui::Material* mat = mat_focus.Get())
        mat->SetFloat(kRadiusProperty, f_startR + (f_targetR - f_startR) * std::clamp(lerp, 0.0f, 1.0f));
}

void FocusMask::Describe(platform::reflect::ClassBuilder<FocusMask>& c) {
    c.Name("FocusMask")
        .Method("FocusTo", &FocusMask::FocusTo)
        // Scripts pass positions of elements, which carry a z.
        .Method("FocusTo",
                [](FocusMask& m, platform::Vector3 pos, float startR, float targetR, float duration) {
                    m.FocusTo({pos.x, pos.y}, startR, targetR, duration);
                });
}
