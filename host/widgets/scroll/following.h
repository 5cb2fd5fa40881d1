#pragma once
// Following: moves its object toward a target each frame with an accelerating approach. The share of the
// gap closed grows with the time spent following (timer × lerpRate, up to all of it); within 0.01 units
// the object snaps onto the target and the timer restarts.

#include "platform/core/component.h"
#include "platform/ui/element.h"

class Following : public platform::Component {
public:
    static constexpr float kSnapDistance = 0.01f;

    platform::Handle<platform::ui::UiElement> target;  // none: the object stays where it is
    float lerpRate = 1;
    float timer = 0;  // seconds since the approach began

    static void Describe(platform::reflect::ClassBuilder<Following>& c);

protected:
    void OnUpdate() override;
};
