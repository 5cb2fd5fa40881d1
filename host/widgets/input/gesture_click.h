#pragma once
// GestureClick: a click that a long press suppresses. Holding the element longer than pressThreshold
// (game seconds) fires onLongPress once, and the click that ends that press is swallowed.
//
// Every callback receives the component's scene object; an unset (or no longer valid) function is no
// call, and a Lua error in one is logged. Down, up and exit are ignored while the component is disabled.
// Destruction releases the four functions.

#include "platform/core/component.h"
#include "platform/lua/reference.h"
#include "platform/ui/event_system.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

class GestureClick : public platform::Component,
                     public platform::ui::PointerDownHandler,
                     public platform::ui::PointerUpHandler,
                     public platform::ui::PointerExitHandler,
                     public platform::ui::PointerClickHandler {
public:
    float pressThreshold = 2;             // seconds of holding that make a long press
    platform::lua::Function onClick;      // a primary-button click not following a long press
    platform::lua::Function onLongPress;  // once per press held past pressThreshold
    platform::lua::Function onHold;       // at pointer down
    platform::lua::Function onClickExit;  // at pointer up and at pointer exit
    bool isPointerDown = false;
    bool longPressTriggered = false;
    float timePressStarted = 0;  // game time of the last pointer down

    // Sets the four functions together (an absent one is cleared).
    void AddClick(platform::lua::Function _onClick, platform::lua::Function _onLongPress = {},
                  platform::lua::Function _onHold = {}, platform::lua::Function _onClickExit = {});

    void OnPointerDown(platform::ui::PointerData& data) override;
    void OnPointerUp(platform::ui::PointerData& data) override;
    void OnPointerExit(platform::ui::PointerData& data) override;
    void OnPointerClick(platform::ui::PointerData& data) override;

    static void Describe(platform::reflect::ClassBuilder<GestureClick>& c);

protected:
    void OnUpdate() override;
    void OnDestroy() override;
};
