/*
 * Supplies empty drag handlers for widgets to override, a speed reading taken from the first
 * touch, and script bindings for the four handlers.
 */
#include "host/widgets/scroll/drag_interface.h"

#include "platform/input/input.h"
#include "platform/reflect/registry.h"

using platform::ui::PointerData;

void DragInterface::OnInitializePotentialDrag(PointerData&) {}
void DragInterface::OnBeginDrag(PointerData&) {}
void DragInterface::OnDrag(PointerData&) {}
void DragInterface::OnEndDrag(PointerData&) {}

platform::Vector2 DragInterface::TouchSpeed() {
    if (platform::Input::TouchCount() < 1) return {};
    const platform::Touch touch = platform::Input::GetTouch(0);
    // Guards the division below; a movement of (6, 0) in 0.02 s gives (300, 0).
    if (touch.deltaTime <= 0) return {};
    return touch.deltaPosition / touch.deltaTime;
}

void DragInterface::Describe(platform::reflect::ClassBuilder<DragInterface>& c) {
    using Self = DragInterface;
    // The handlers are virtual, so a call through these member pointers reaches a derived widget's
    // override.
    c.Name("DragInterface")
        .Method("OnInitializePotentialDrag", &ScriptPointerHandler<Self, &Self::OnInitializePotentialDrag>)
        .Method("OnBeginDrag", &ScriptPointerHandler<Self, &Self::OnBeginDrag>)
        .Method("OnDrag", &ScriptPointerHandler<Self, &Self::OnDrag>)
        .Method("OnEndDrag", &ScriptPointerHandler<Self, &Self::OnEndDrag>);
}
