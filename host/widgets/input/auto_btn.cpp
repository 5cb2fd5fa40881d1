/*
 * Counts game time in OnUpdate and calls a Lua function when the count reaches the interval, as
 * long as automatic mode is on. Clicks and scripts switch that mode through the same StartAuto and
 * StopAuto, which change the state first and call the Lua hook afterwards, so a hook that calls
 * back in sees the new state.
 */
#include "host/widgets/input/auto_btn.h"

#include <utility>

#include "platform/core/time.h"
#include "platform/reflect/registry.h"
#include "platform/ui/handler_methods.h"

using platform::lua::Function;

void AutoBtn::SetAutoPress(float interval, Function autoFunc, Function startFunc, Function endFunc) {
    triggerInterval = interval;
    pressFunc = std::move(autoFunc);
    onStartAuto = std::move(startFunc);
    onEndAuto = std::move(endFunc);
}

void AutoBtn::StartAuto() {
    autoPressing = true;
    pressTime = triggerInterval;  // due at once: the first call comes at the next per-frame step
    onStartAuto.CallAndLog();
}

void AutoBtn::StopAuto() {
    if (!autoPressing) return;
    autoPressing = false;
    onEndAuto.CallAndLog();
}

void AutoBtn::OnPointerClick(platform::ui::PointerData&) {
    if (autoPressing)
        StopAuto();
    else
        StartAuto();
}

void AutoBtn::OnUpdate() {
    if (!pressFunc || !autoPressing) return;
    pressTime += float(platform::Time::DeltaTime());
    if (pressTime < triggerInterval) return;
    // The excess is dropped, not carried over: with an interval of 1 and frames of 0.3 the calls
    // come 1.2 seconds apart.
    pressTime = 0;
    pressFunc.CallAndLog();
}

void AutoBtn::OnDestroy() {
    // The loop takes addresses because the members themselves must be released, not copies of
    // them.
    for (Function* f : {&pressFunc, &onStartAuto, &onEndAuto}) f->Release();
}

void AutoBtn::Describe(platform::reflect::ClassBuilder<AutoBtn>& c) {
    c.Name("AutoBtn")
        .Field("triggerInterval", &AutoBtn::triggerInterval)
        .Field("pressTime", &AutoBtn::pressTime)
        .Field("autoPressing", &AutoBtn::autoPressing)
        .Field("onStartAuto", &AutoBtn::onStartAuto)
        .Field("onEndAuto", &AutoBtn::onEndAuto)
        .Field("pressFunc", &AutoBtn::pressFunc)
        .Method("SetAutoPress", &AutoBtn::SetAutoPress)
        .Method("StartAuto", &AutoBtn::StartAuto)
        .Method("StopAuto", &AutoBtn::StopAuto);
    platform::ui::DescribeHandlerMethods(c);
}
