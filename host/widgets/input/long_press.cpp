/*
 * Times a press against the game clock and calls one Lua function when it has lasted long enough.
 * Pointer down starts the timing, pointer up stops it, and OnUpdate does the comparison, so the
 * call comes during the hold and not at release.
 */
#include "host/widgets/input/long_press.h"

#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/reflect/registry.h"
#include "platform/ui/handler_methods.h"

// Looks for an existing component before adding one, so repeated calls for the same object return
// the same instance and keep its settings.
LongPress* LongPress::Get(platform::SceneObject* go) {
    if (!go) return nullptr;
    if (auto* existing = go->GetComponent<LongPress>()) return existing;
    return go->AddComponent<LongPress>();
}

void LongPress::OnPointerDown(platform::ui::PointerData&) {
    if (!IsEnabled()) return;
    timePressStarted = float(platform::Time::GameTime());
    isPointerDown = true;
    longPressTriggered = false;
}

void LongPress::OnPointerUp(platform::ui::PointerData&) {
    if (!IsEnabled()) return;
    isPointerDown = false;
}

void LongPress::OnUpdate() {
    if (!isPointerDown || longPressTriggered) return;
    if (float(platform::Time::GameTime()) - timePressStarted <= durationThreshold) return;
    // With the default threshold of 0.5, a press begun at 3.0 gets here in the first update past
    // 3.5. The flag then blocks further calls until the next pointer down clears it.
    longPressTriggered = true;
    onLongPress.CallAndLog(Owner());
}

void LongPress::OnDestroy() {
    onLongPress.Release();
}

void LongPress::Describe(platform::reflect::ClassBuilder<LongPress>& c) {
    c.Name("LongPress")
        .Field("durationThreshold", &LongPress::durationThreshold)
        .Field("onLongPress", &LongPress::onLongPress)
        .Field("isPointerDown", &LongPress::isPointerDown)
        .Field("longPressTriggered", &LongPress::longPressTriggered)
        .Field("timePressStarted", &LongPress::timePressStarted)
        .StaticMethod("Get", &LongPress::Get);
    platform::ui::DescribeHandlerMethods(c);
}
