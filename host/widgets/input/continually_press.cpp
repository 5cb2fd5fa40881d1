/*
 * Repeats a Lua function while a pointer holds the element or automatic mode is on. The pointer
 * handlers only set the press state and counters, apart from the click, which calls the function
 * directly. OnUpdate does the timing with two separate counts: totalPressTime decides when
 * automatic mode switches, and pressTime spaces the repeats. Mode flags change before their hooks
 * are called, so a hook sees the new state.
 */
#include "host/widgets/input/continually_press.h"

#include <utility>

#include "platform/core/time.h"
#include "platform/reflect/registry.h"
#include "platform/ui/handler_methods.h"

namespace {
// A press (or a new interval) starts the count this far into the interval, so the first repeat comes
// after a tenth of it.
constexpr float kFirstRepeatHead = 0.9f;
}  // namespace

using platform::lua::Function;

void ContinuallyPress::SetTrigger(Function func) {
    pressFunc = std::move(func);
}

void ContinuallyPress::SetAutoPress(float startTime, Function startFunc, Function endFunc) {
    // With a start time of zero or less, OnUpdate no longer switches automatic mode either way; if
    // it is on, it stays on until StopAuto.
    autoStartTime = startTime;
    onStartAuto = std::move(startFunc);
    onEndAuto = std::move(endFunc);
}

void ContinuallyPress::StopAuto() {
    if (!autoPressing) return;
    autoPressing = false;
    onEndAuto.CallAndLog();
}

void ContinuallyPress::SetTriggerInterval(float value) {
    triggerInterval = value;
    // With an interval of 0.5 the count starts at 0.45, leaving 0.05 seconds to the next repeat.
    pressTime = kFirstRepeatHead * value;
}

void ContinuallyPress::SetIsEnable(bool value) {
    isEnable = value;
    // Automatic mode is left on and onEndAuto is not called. Its counts stand still while
    // disabled, and repeats go on once this is true again.
    if (!value) pressed = false;
}

void ContinuallyPress::OnPointerDown(platform::ui::PointerData&) {
    pressed = true;
    // Puts the hold time back below autoStartTime, which is how a new press ends automatic mode in
    // OnUpdate.
    totalPressTime = 0;
    pressTime = kFirstRepeatHead * triggerInterval;
}

void ContinuallyPress::OnPointerUp(platform::ui::PointerData&) {
    EndPress();
}

void ContinuallyPress::OnPointerExit(platform::ui::PointerData&) {
    EndPress();
}

void ContinuallyPress::EndPress() {
    pressed = false;
    // If automatic mode continues after the release, the next repeat is a full interval away.
    pressTime = 0;
}

void ContinuallyPress::OnPointerClick(platform::ui::PointerData&) {
    pressFunc.CallAndLog();
}

void ContinuallyPress::OnUpdate() {
    // Without a function nothing is counted, so holding cannot switch automatic mode on either.
    if (!pressFunc || !(pressed || autoPressing) || !isEnable) return;
    const float dt = float(platform::Time::DeltaTime());
    if (autoStartTime > 0) {
        // Runs on after the release in automatic mode, so the total stays above the threshold and
        // the mode persists.
        totalPressTime += dt;
        if (totalPressTime >= autoStartTime && !autoPressing) {
            autoPressing = true;
            onStartAuto.CallAndLog();
        } else if (totalPressTime < autoStartTime && autoPressing) {
            autoPressing = false;
            onEndAuto.CallAndLog();
        }
    }
    pressTime += dt;
    if (pressTime < triggerInterval) return;
    // Reset even when onlyAuto holds back the call below, so the rhythm is already running when
    // automatic mode begins. Time beyond the interval is dropped.
    pressTime = 0;
    // The mode is read again here because a hook called above may have changed it.
    if (autoPressing || !onlyAuto) pressFunc.CallAndLog();
}

void ContinuallyPress::OnDestroy() {
    // Releases the functions without calling onEndAuto, even if automatic mode is on.
    for (Function* f : {&pressFunc, &onStartAuto, &onEndAuto}) f->Release();
}

void ContinuallyPress::Describe(platform::reflect::ClassBuilder<ContinuallyPress>& c) {
    using Self = ContinuallyPress;
    // Writing the field triggerInterval or isEnable changes just the value, while the properties
    // TriggerInterval and IsEnable go through the setters and also restart the count or end the
    // press.
    c.Name("ContinuallyPress")
        .Field("triggerInterval", &Self::triggerInterval)
        .Field("onlyAuto", &Self::onlyAuto)
        .Field("autoStartTime", &Self::autoStartTime)
        .Field("autoPressing", &Self::autoPressing)
        .Field("onStartAuto", &Self::onStartAuto)
        .Field("onEndAuto", &Self::onEndAuto)
        .Field("totalPressTime", &Self::totalPressTime)
        .Field("pressFunc", &Self::pressFunc)
        .Field("pressTime", &Self::pressTime)
        .Field("pressed", &Self::pressed)
        .Field("isEnable", &Self::isEnable)
        .Property(
            "TriggerInterval", [](const Self& s) { return s.triggerInterval; }, &Self::SetTriggerInterval)
        .Property(
            "OnlyAuto", [](const Self& s) { return s.onlyAuto; }, [](Self& s, bool v) { s.onlyAuto = v; })
        .Property(
            "IsEnable", [](const Self& s) { return s.isEnable; }, &Self::SetIsEnable)
        .Method("SetTrigger", &Self::SetTrigger)
        .Method("SetAutoPress", &Self::SetAutoPress)
        .Method("StopAuto", &Self::StopAuto);
    platform::ui::DescribeHandlerMethods(c);
}
