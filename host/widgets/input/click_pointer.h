#pragma once
// ClickPointer: the click component of the items of a WrapScroll. It takes the item's drags itself; once
// the pointer has left a central slide area since the press (or the list is already pressed) it starts
// the list's drag and hands it every further step, and the press no longer clicks. The release is
// settled by the per-frame step, after every pointer event of the frame has arrived: a click when the
// press never turned into a scroll (at most one per press), and the list's end-drag in any case. Without
// a list every release clicks. Main thread only.

#include "host/widgets/input/click_pointer_raw.h"
#include "platform/core/object.h"
#include "platform/math/math.h"
#include "platform/ui/event_system.h"

class ClickPointer : public ClickPointerRaw,
                     public platform::ui::BeginDragHandler,
                     public platform::ui::DragHandler,
                     public platform::ui::EndDragHandler {
public:
    enum class DRAG_STATE { None = 0, Begin = 1, Moving = 2, End = 3 };

    platform::Vector2 startPos;  // press point relative to the element's centre, in local units
    bool dragging = false;       // a begin-drag arrived and is not settled
    platform::Handle<platform::ui::PointerData> m_pointerData;  // the event the next step settles
    DRAG_STATE m_dragState = DRAG_STATE::None;                  // the last drag event seen

    void OnPointerDown(platform::ui::PointerData& eventData) override;
    // Recorded for the per-frame step.
    void OnPointerUp(platform::ui::PointerData& eventData) override;
    void OnBeginDrag(platform::ui::PointerData& eventData) override;
    // Recorded, and handed to the list at once when the gesture is a scroll.
    void OnDrag(platform::ui::PointerData& eventData) override;
    void OnEndDrag(platform::ui::PointerData& eventData) override;

    static void Describe(platform::reflect::ClassBuilder<ClickPointer>& c);

protected:
    void OnUpdate() override;

private:
    // Whether the gesture is a scroll; when it is, the list gets the step (and its begin-drag first).
    // Always forgets the recorded event.
    bool CheckScrollMove(platform::ui::PointerData* eventData);
    void EndScrollDrag(platform::ui::PointerData* eventData);
    // Fires onClick unless this press already clicked or scrolled.
    void FireClick();
};
