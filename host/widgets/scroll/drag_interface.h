#pragma once
// DragInterface: the base of the widgets that take drags from the UI platform. Scroll views hold one as
// the enclosing receiver of the drags that are not theirs, so they can be nested across axes.

#include "platform/core/component.h"
#include "platform/math/math.h"
#include "platform/ui/event_system.h"

class DragInterface : public platform::Component,
                      public platform::ui::InitializePotentialDragHandler,
                      public platform::ui::BeginDragHandler,
                      public platform::ui::DragHandler,
                      public platform::ui::EndDragHandler {
public:
    // The four drag operations, in this order; each does nothing here.
    void OnInitializePotentialDrag(platform::ui::PointerData& eventData) override;
    void OnBeginDrag(platform::ui::PointerData& eventData) override;
    void OnDrag(platform::ui::PointerData& eventData) override;
    void OnEndDrag(platform::ui::PointerData& eventData) override;

    // The release speed of this frame in screen units per second: the first touch's movement since its
    // previous sample over the time since then; (0, 0) without a touch (a mouse) or without elapsed time.
    static platform::Vector2 TouchSpeed();

    static void Describe(platform::reflect::ClassBuilder<DragInterface>& c);
};

// A pointer-event handler in the form widgets bind for scripts: a nil event does nothing.
template <class T, void (T::*Handler)(platform::ui::PointerData&)>
void ScriptPointerHandler(T& self, platform::ui::PointerData* eventData) {
    if (eventData) (self.*Handler)(*eventData);
}
