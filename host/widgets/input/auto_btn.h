#pragma once
// AutoBtn: a click-toggled automatic repeater. A click starts automatic mode (or stops it when on);
// while on, pressFunc runs at the next frame and then every triggerInterval game seconds.
//
// Unset functions are no call; Lua errors in them are logged. Destruction releases the functions.

#include "platform/core/component.h"
#include "platform/lua/reference.h"
#include "platform/ui/event_system.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

class AutoBtn : public platform::Component, public platform::ui::PointerClickHandler {
public:
    float triggerInterval = 1;
    float pressTime = 0;  // seconds since the last call
    bool autoPressing = false;
    platform::lua::Function onStartAuto, onEndAuto;
    platform::lua::Function pressFunc;  // the repeated action

    void SetAutoPress(float interval, platform::lua::Function autoFunc, platform::lua::Function startFunc,
                      platform::lua::Function endFunc);
    // Switches automatic mode on (calling onStartAuto), even when it is on already.
    void StartAuto();
    // Switches it off (calling onEndAuto) when it is on.
    void StopAuto();

    void OnPointerClick(platform::ui::PointerData& data) override;

    static void Describe(platform::reflect::ClassBuilder<AutoBtn>& c);

protected:
    void OnUpdate() override;
    void OnDestroy() override;
};
