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
    if (touch.deltaTime <= 0) return {};
    return touch.deltaPosition / touch.deltaTime;
}

void DragInterface::Describe(platform::reflect::ClassBuilder<DragInterface>& c) {
    // Scripts may pass nil for the event; nothing happens then.
    c.Name("DragInterface")
        .Method("OnInitializePotentialDrag",
                [](DragInterface& d, PointerData* e) {
                    if (e) d.OnInitializePotentialDrag(*e);
                })
        .Method("OnBeginDrag",
                [](DragInterface& d, PointerData* e) {
                    if (e) d.OnBeginDrag(*e);
                })
        .Method("OnDrag",
                [](DragInterface& d, PointerData* e) {
                    if (e) d.OnDrag(*e);
                })
        .Method("OnEndDrag", [](DragInterface& d, PointerData* e) {
            if (e) d.OnEndDrag(*e);
        });
}
