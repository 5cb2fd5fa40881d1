/*
 * Passes UI events on to the Lua functions stored in the fields and times presses from the frame
 * update. Pointer down, the frame update and click work together through shared state: down
 * records the start time and clears the long-press flag, the update sets the flag once the press
 * has lasted long enough, and click looks at the flag before it calls Lua. Drag handlers hand over
 * the pointer data, the other handlers the owning object.
 */
#include "host/script/lua_event_trigger_listener.h"

#include <array>

#include "host/startup/util.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/reflect/registry.h"
#include "platform/ui/handler_methods.h"

namespace {

using platform::lua::Function;
using platform::lua::Value;

template <class... A>
void Invoke(const Function& func, const A&... args) {
    if (!func) return;
    // A Lua error comes back as a result and is logged here, so the calling handler carries on. A
    // failing onPress, for example, does not keep the press from being timed.
    if (auto r = func.Call(args...); !r) Corvix::Util::LogError(r.Failure().Text());
}

}  // namespace

LuaEventTriggerListener* LuaEventTriggerListener::Get(platform::SceneObject* go) {
    if (!go) return nullptr;
    if (auto* listener = go->GetComponent<LuaEventTriggerListener>()) return listener;
    return go->AddComponent<LuaEventTriggerListener>();
}

void LuaEventTriggerListener::OnPointerEnter(platform::ui::PointerData&) {
    Invoke(onEnter, Owner());
}

void LuaEventTriggerListener::OnPointerExit(platform::ui::PointerData&) {
    Invoke(onExit, Owner());
}

void LuaEventTriggerListener::OnPointerDown(platform::ui::PointerData&) {
    // Without onPress no press is timed, so no long press can start.
    if (!onPress) return;
    // Lua runs before the press state is written, so anything the function stores in the three
    // fields below is overwritten, and the time spent in the call does not count towards the long
    // press.
    Invoke(onPress, Owner(), true);
    timePressStarted = float(platform::Time::GameTime());
    isPointerDown = true;
    // Cleared on the next press and not on release, because a click that arrives after the release
    // still has to see whether this press was a long one.
    longPressTriggered = false;
}

void LuaEventTriggerListener::OnPointerUp(platform::ui::PointerData&) {
    if (!onPress) return;
    Invoke(onPress, Owner(), false);
    isPointerDown = false;
}

void LuaEventTriggerListener::OnPointerClick(platform::ui::PointerData&) {
    if (!longPressTriggered) Invoke(onClick, Owner());
}

void LuaEventTriggerListener::OnSelect(platform::ui::PointerData*) {
    Invoke(onSelect, Owner());
}

void LuaEventTriggerListener::OnUpdateSelected() {
    Invoke(onUpdateSelect, Owner());
}

void LuaEventTriggerListener::OnBeginDrag(platform::ui::PointerData& data) {
    Invoke(onBeginDrag, &data);
}

void LuaEventTriggerListener::OnDrag(platform::ui::PointerData& data) {
    Invoke(onDrag, &data);
}

void LuaEventTriggerListener::OnEndDrag(platform::ui::PointerData& data) {
    Invoke(onEndDrag, &data);
}

void LuaEventTriggerListener::OnUpdate() {
    if (!isPointerDown || longPressTriggered) return;
    // With the default 0.35 and a press begun at 10.0, a frame at 10.3 returns here and a frame at
    // 10.4 goes on to fire.
    if (float(platform::Time::GameTime()) - timePressStarted <= durationThreshold) return;
    // Set before the call so that later frames of the same press stop at the first check, even if
    // the function fails. It is also set when onLongPress is empty, so a long hold suppresses the
    // click either way.
    longPressTriggered = true;
    Invoke(onLongPress, Owner());
}

void LuaEventTriggerListener::OnDestroy() {
    // The loop goes over addresses so that the members themselves are released, not copies. A new
    // function field has to be added to this list.
    for (Function* f : {&onClick, &onEnter, &onExit, &onPress, &onLongPress, &onSelect, &onUpdateSelect,
                        &onDrag, &onBeginDrag, &onEndDrag})
        f->Release();
}

void LuaEventTriggerListener::Describe(platform::reflect::ClassBuilder<LuaEventTriggerListener>& c) {
    using Self = LuaEventTriggerListener;
    c.Name("LuaEventTriggerListener")
        .Field("onClick", &Self::onClick)
        .Field("onEnter", &Self::onEnter)
        .Field("onExit", &Self::onExit)
        .Field("onPress", &Self::onPress)
        .Field("onLongPress", &Self::onLongPress)
        .Field("onSelect", &Self::onSelect)
        .Field("onUpdateSelect", &Self::onUpdateSelect)
        .Field("onDrag", &Self::onDrag)
        .Field("onBeginDrag", &Self::onBeginDrag)
        .Field("onEndDrag", &Self::onEndDrag)
        .Field("durationThreshold", &Self::durationThreshold)
        .Field("isPointerDown", &Self::isPointerDown)
        .Field("longPressTriggered", &Self::longPressTriggered)
        .Field("timePressStarted", &Self::timePressStarted)
        .StaticMethod("Get", &Self::Get)
        // The event entry points, for scripts that forward events they received elsewhere.
        .Method("OnSelect", [](Self& self, platform::ui::PointerData* data) { self.OnSelect(data); })
        .Method("OnUpdateSelected", &Self::OnUpdateSelected);
    platform::ui::DescribeHandlerMethods(c);
}
