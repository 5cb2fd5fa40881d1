/*
 * Decides for each press whether it becomes a click or a scroll of the list. The pointer handlers
 * record the latest event and drag state, and OnUpdate settles begin and end from them, while
 * OnDrag passes its step on at once. CheckScrollMove makes the decision and sets invoked, which is
 * what later stops FireClick. OnPointerDown must come first, since it resets that flag and stores
 * the point distances are measured from.
 */
#include "host/widgets/input/click_pointer.h"

#include <cmath>

#include "platform/reflect/registry.h"
#include "platform/ui/canvas.h"

using platform::Vector2;
using platform::ui::PointerData;

void ClickPointer::OnPointerDown(PointerData& eventData) {
    ClickPointerRaw::OnPointerDown(eventData);
    m_dragState = DRAG_STATE::None;
    // If the point cannot be converted, the element's centre serves as the start.
    startPos = FromCentre(eventData.pressPosition, eventData.pressEventCamera.Get()).value_or(Vector2());
}

void ClickPointer::OnPointerUp(PointerData& eventData) {
    m_pointerData = &eventData;
    // Replaces the immediate click of the base class. A release and an end-drag in one frame both
    // land in this state and are settled together.
    m_dragState = DRAG_STATE::End;
}

void ClickPointer::OnEndDrag(PointerData& eventData) {
    m_pointerData = &eventData;
    m_dragState = DRAG_STATE::End;
}

void ClickPointer::OnBeginDrag(PointerData& eventData) {
    m_pointerData = &eventData;
    dragging = true;
    m_dragState = DRAG_STATE::Begin;
}

void ClickPointer::OnDrag(PointerData& eventData) {
    m_pointerData = &eventData;
    m_dragState = DRAG_STATE::Moving;
    CheckScrollMove(&eventData);
}

bool ClickPointer::CheckScrollMove(PointerData* eventData) {
    // Each recorded event is used once. If the state is still Begin on the next step, the null
    // pointer makes that call return false.
    m_pointerData.Reset();
    WrapScroll* list = wscroll.Get();
    if (!eventData || blockmove || !list) return false;
    const auto now = FromCentre(eventData->position, eventData->pressEventCamera.Get());
    if (!now) return false;
    const Vector2 d = *now - startPos;
    // Moving beyond the slide area on either axis is enough. Once the list reports HighLighting,
    // distance no longer matters.
    if (!list->HighLighting() && std::abs(d.x) <= slideSize.x && std::abs(d.y) <= slideSize.y) return false;
    invoked = true;
    if (!list->HighLighting()) {
        list->OnBeginDrag(*eventData);
        // The first step moves the list by the distance beyond the slide area plus 30 % of that area.
        const int axis = list->scrollType == WrapScroll::WrapScrollType::Horizontal ? 0 : 1;
        // With a slide size of 100 and a movement of -120 the first delta is -(120 - 100 + 30) =
        // -50. If only the other axis crossed its limit, the list gets a zero delta.
        const float a = d[axis], b = slideSize[axis];
        if (std::abs(a) < b)
            eventData->delta = {};
        else
            eventData->delta[axis] = (a > 0 ? 1.0f : -1.0f) * (std::abs(a) - b + 0.3f * b);
    }
    list->OnDrag(*eventData);
    return true;
}

void ClickPointer::OnUpdate() {
    // The state remains End after a settled release, so these flags are what keep later frames
    // from settling it again.
    if (!pressed && !dragging) return;
    if (m_dragState == DRAG_STATE::End)
        EndScrollDrag(m_pointerData.Get());
    else if (m_dragState == DRAG_STATE::Begin)
        CheckScrollMove(m_pointerData.Get());
}

void ClickPointer::EndScrollDrag(PointerData* eventData) {
    pressed = false;
    if (!wscroll) {
        FireClick();
        return;
    }
    // The release position gets the same test, so a last step can still reach the list. If the
    // pointer has come back inside after an earlier scroll, this may be false, but invoked still
    // prevents the click.
    const bool scrolled = CheckScrollMove(eventData);
    if (!scrolled) FireClick();
    dragging = false;
    // The click's listeners may have destroyed the list.
    if (WrapScroll* list = wscroll.Get())
        list->OnPropagateEndDrag(eventData, scrolled ? DragInterface::TouchSpeed() : Vector2());
}

void ClickPointer::FireClick() {
    if (invoked) return;
    // Set before the call so that a listener leading back here cannot click a second time.
    invoked = true;
    onClick.Invoke();
}

void ClickPointer::Describe(platform::reflect::ClassBuilder<ClickPointer>& c) {
    using Self = ClickPointer;
    // Press and release handlers are not listed because ClickPointerRaw describes them itself.
    c.Name("ClickPointer")
        .Base<ClickPointerRaw>()
        .Enum<DRAG_STATE>("DRAG_STATE", {{"None", DRAG_STATE::None},
                                         {"Begin", DRAG_STATE::Begin},
                                         {"Moving", DRAG_STATE::Moving},
                                         {"End", DRAG_STATE::End}})
        .Field("startPos", &Self::startPos)
        .Field("dragging", &Self::dragging)
        .Field("m_pointerData", &Self::m_pointerData, platform::reflect::Access::Read)
        .Field("m_dragState", &Self::m_dragState)
        .Method("OnBeginDrag", &ScriptPointerHandler<Self, &Self::OnBeginDrag>)
        .Method("OnDrag", &ScriptPointerHandler<Self, &Self::OnDrag>)
        .Method("OnEndDrag", &ScriptPointerHandler<Self, &Self::OnEndDrag>);
}
