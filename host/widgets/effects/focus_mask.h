#pragma once
// FocusMask: a spotlight. A full-screen element (3000 x 3000 units around its pivot) whose shader darkens
// everything outside a circle given as "_Center" (a fraction of the element, in x and y) and "_Radius";
// FocusTo moves the circle and grows or shrinks it over time.

#include "platform/core/component.h"
#include "platform/math/math.h"
#include "platform/ui/resources.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

class FocusMask : public platform::Component {
public:
    static constexpr float kSize = 3000;
    static constexpr const char* kCenterProperty = "_Center";
    static constexpr const char* kRadiusProperty = "_Radius";

    float f_startR = 0;
    float f_targetR = 0;
    float f_duration = 0;
    float f_timer = 0;
    platform::Handle<platform::ui::Material> mat_focus;

    // Centres the circle on pos (element units from its pivot) and runs its radius from startR to targetR
    // over duration seconds; a duration of 0 jumps to targetR at once.
    void FocusTo(platform::Vector2 pos, float startR, float targetR, float duration);

    static void Describe(platform::reflect::ClassBuilder<FocusMask>& c);

protected:
    void OnCreate() override;
    void OnUpdate() override;

private:
    void LerpRadius(float lerp);
};
