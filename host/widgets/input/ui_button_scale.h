#pragma once
// UIButtonScale: scales its element on hover and press and tells Lua the pointer's phase.
//
// The rest scale mScale is tweenTarget's local scale when the component is created (tweenTarget defaults
// to the own element). Enter tweens the own element to mScale × hover, down to mScale × pressed, up and
// exit back to mScale, each over `duration` game seconds with the default easing; then
// pointer_luafunc(phase) is called. A platform button on the same object gets a white disabled tint.
// Events are ignored while the component is disabled. Destruction releases the function.

#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/lua/reference.h"
#include "platform/math/math.h"
#include "platform/tween/tween.h"
#include "platform/ui/element.h"
#include "platform/ui/event_system.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

class UIButtonScale : public platform::Component,
                      public platform::ui::PointerEnterHandler,
                      public platform::ui::PointerExitHandler,
                      public platform::ui::PointerDownHandler,
                      public platform::ui::PointerUpHandler {
public:
    // The phases pointer_luafunc receives.
    enum Phase { kEnter = 1, kDown = 2, kUp = 3, kExit = 4 };

    platform::Handle<platform::ui::UiElement> tweenTarget;  // whose scale is the rest scale
    platform::Vector3 hover{1, 1, 1};                       // scale factor while hovered
    platform::Vector3 pressed{0.95f, 0.95f, 0.95f};         // scale factor while pressed
    float duration = 0.2f;                                  // tween seconds
    platform::lua::Function pointer_luafunc;                // phase listener
    platform::Vector3 mScale;                               // the rest scale

    void SetPointerLuaFunc(platform::lua::Function luafunc);

    void OnPointerEnter(platform::ui::PointerData& data) override;
    void OnPointerExit(platform::ui::PointerData& data) override;
    void OnPointerDown(platform::ui::PointerData& data) override;
    void OnPointerUp(platform::ui::PointerData& data) override;

    static void Describe(platform::reflect::ClassBuilder<UIButtonScale>& c);

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    // Tweens the own element to `factor` × the rest scale and reports the phase.
    void ScaleTo(platform::Vector3 factor, Phase phase);

    platform::Handle<platform::tween::Tween> tween_;
};
