/*
 * Time reaches the material only through Feed, from the frame update in automatic mode or from
 * SetTimer in manual mode.
 */
#include "host/widgets/effects/ui_timer_additive.h"

#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/reflect/registry.h"
#include "platform/ui/graphic.h"

void UITimerAdditive::OnEnable() {
    // A material already assigned or found is kept when the component is enabled again.
    if (!input_mat)
        if (auto* graphic = Owner()->GetComponent<platform::ui::Graphic>())
            input_mat = graphic->GetMaterial();
    // The material keeps its last fed value until the next Feed.
    input_timer = 0;
}

void UITimerAdditive::OnUpdate() {
    if (manual) return;
    input_timer += float(platform::Time::DeltaTime());
    Feed(input_timer);
}

void UITimerAdditive::SetTimer(float value) {
    if (manual) Feed(value);
}

void UITimerAdditive::Feed(float value) {
    // With the default divisor 20, a value of 3 is written as 0.15.
    if (platform::ui::Material* m = input_mat.Get()) m->SetFloat(kTimerProperty, value / mono_2_shader);
}

void UITimerAdditive::Describe(platform::reflect::ClassBuilder<UITimerAdditive>& c) {
    c.Name("UITimerAdditive")
        .Field("input_mat", &UITimerAdditive::input_mat)
        .Field("mono_2_shader", &UITimerAdditive::mono_2_shader)
        .Field("manual", &UITimerAdditive::manual)
        .Method("SetTimer", &UITimerAdditive::SetTimer);
}
