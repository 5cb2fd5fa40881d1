#pragma once
// UITimerAdditive: feeds elapsed time into the material property "_InputTimer" of its graphic's material
// (the shared one, not a copy: every graphic drawing with it animates together), divided by mono_2_shader.
// In manual mode only SetTimer feeds it.

#include "platform/core/component.h"
#include "platform/ui/resources.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

class UITimerAdditive : public platform::Component {
public:
    static constexpr const char* kTimerProperty = "_InputTimer";

    float input_timer = 0;  // seconds since the component was last enabled
    platform::Handle<platform::ui::Material> input_mat;
    float mono_2_shader = 20;  // divisor
    bool manual = false;

    // In manual mode, sets the shader's time to value / mono_2_shader; otherwise does nothing.
    void SetTimer(float value);

    static void Describe(platform::reflect::ClassBuilder<UITimerAdditive>& c);

protected:
    void OnEnable() override;
    void OnUpdate() override;

private:
    void Feed(float value);
};
