#pragma once
// ContinuallyPress: hold-to-repeat. While the element is held, pressFunc repeats every triggerInterval
// game seconds, the first time a tenth of an interval after the press; a click calls it once more.
// Holding autoStartTime seconds (when > 0) switches automatic mode on: it keeps repeating after the
// release until StopAuto or the next press (which ends it at the following frame). With onlyAuto,
// repeats come only in automatic mode. Nothing runs while isEnable is false.
//
// Unset functions are no call; Lua errors in them are logged. Destruction releases the functions.

#include "platform/core/component.h"
#include "platform/lua/reference.h"
#include "platform/ui/event_system.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

class ContinuallyPress : public platform::Component,
                         public platform::ui::PointerDownHandler,
                         public platform::ui::PointerUpHandler,
                         public platform::ui::PointerExitHandler,
                         public platform::ui::PointerClickHandler {
public:
    float triggerInterval = 1;  // seconds between repeats; see SetTriggerInterval
    bool onlyAuto = false;      // repeats fire only in automatic mode
    float autoStartTime = -1;   // holding this long switches automatic mode on; <= 0: never
    bool autoPressing = false;  // automatic mode is on
    platform::lua::Function onStartAuto, onEndAuto;
    float totalPressTime = 0;           // seconds held since the last pointer down
    platform::lua::Function pressFunc;  // the repeated action
    float pressTime = 0;                // seconds since the last repeat
    bool pressed = false;
    bool isEnable = true;  // see SetIsEnable

    void SetTrigger(platform::lua::Function func);
    void SetAutoPress(float startTime, platform::lua::Function startFunc, platform::lua::Function endFunc);
    // Ends automatic mode (calling onEndAuto) when it is on.
    void StopAuto();
    // Also restarts the count so the next repeat comes a tenth of the interval from now.
    void SetTriggerInterval(float value);
    // Turning it off also ends the current press.
    void SetIsEnable(bool value);

    void OnPointerDown(platform::ui::PointerData& data) override;
    void OnPointerUp(platform::ui::PointerData& data) override;
    void OnPointerExit(platform::ui::PointerData& data) override;
    void OnPointerClick(platform::ui::PointerData& data) override;

    static void Describe(platform::reflect::ClassBuilder<ContinuallyPress>& c);

protected:
    void OnUpdate() override;
    void OnDestroy() override;

private:
    void EndPress();
};
