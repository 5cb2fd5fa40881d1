/*
 * Turns pointer events and a per-frame timer into four Lua callbacks. Pointer down stamps the game
 * time and arms the timer, and OnUpdate compares the elapsed time with pressThreshold while
 * isPointerDown holds. longPressTriggered links the two paths: OnUpdate sets it, and
 * OnPointerClick reads it to drop the click.
 */
#include "host/widgets/input/gesture_click.h"

#include <utility>

#include "platform/core/time.h"
#include "platform/reflect/registry.h"
#include "platform/ui/handler_methods.h"

using platform::lua::Function;

void GestureClick::AddClick(Function _onClick, Function _onLongPress, Function _onHold,
                            Function _onClickExit) {
    onClick = std::move(_onClick);
    onLongPress = std::move(_onLongPress);
    onHold = std::move(_onHold);
    onClickExit = std::move(_onClickExit);
}

void GestureClick::OnPointerDown(platform::ui::PointerData&) {
    if (!IsEnabled()) return;
    isPointerDown = true;
    // Cleared at the next press and not at pointer up, so a click delivered after the up still
    // sees that its press was a long one.
    longPressTriggered = false;
    timePressStarted = float(platform::Time::GameTime());
    onHold.CallAndLog(Owner());
}

void GestureClick::OnPointerUp(platform::ui::PointerData&) {
    if (!IsEnabled()) return;
    isPointerDown = false;
    onClickExit.CallAndLog(Owner());
}

void GestureClick::OnPointerExit(platform::ui::PointerData&) {
    if (!IsEnabled()) return;
    // Leaving the element stops the timer for good: coming back with the button still held does
    // not resume it, as only OnPointerDown sets isPointerDown.
    isPointerDown = false;
    onClickExit.CallAndLog(Owner());
}

void GestureClick::OnPointerClick(platform::ui::PointerData& data) {
    if (data.button != platform::ui::PointerButton::Left || longPressTriggered) return;
    onClick.CallAndLog(Owner());
}

void GestureClick::OnUpdate() {
    if (!isPointerDown || longPressTriggered) return;
    // Strictly longer: with the default threshold of 2, a press begun at 10.0 does not fire at
    // 12.0 but in the first update after it.
    if (float(platform::Time::GameTime()) - timePressStarted <= pressThreshold) return;
    // Set before the call, so a callback that reads the field finds it true and later updates
    // return early.
    longPressTriggered = true;
    onLongPress.CallAndLog(Owner());
}

void GestureClick::OnDestroy() {
    for (Function* f : {&onClick, &onLongPress, &onHold, &onClickExit}) f->Release();
}

void GestureClick::Describe(platform::reflect::ClassBuilder<GestureClick>& c) {
    c.Name("GestureClick")
        .Field("pressThreshold", &GestureClick::pressThreshold)
        .Field("onClick", &GestureClick::onClick)
        .Field("onLongPress", &GestureClick::onLongPress)
        .Field("onHold", &GestureClick::onHold)
        .Field("onClickExit", &GestureClick::onClickExit)
        .Field("isPointerDown", &GestureClick::isPointerDown)
        .Field("longPressTriggered", &GestureClick::longPressTriggered)
        .Field("timePressStarted", &GestureClick::timePressStarted)
        .Method("AddClick", &GestureClick::AddClick,
                platform::reflect::Defaults(Function(), Function(), Function()));
    platform::ui::DescribeHandlerMethods(c);
}
