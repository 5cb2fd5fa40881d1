#pragma once
// Script entry points for the pointer-event handlers a component implements.
//
// A class description calls DescribeHandlerMethods(c) to offer scripts each handler its class implements
// under the handler's own name ("OnPointerDown", "OnDrag", ...), taking the pointer data. Scripts forward
// events they received elsewhere this way. A nil pointer data is no event: the handler is not called.

#include <type_traits>

#include "platform/reflect/registry.h"
#include "platform/ui/event_system.h"

namespace platform::ui {

namespace detail {
template <class T, class H>
void HandlerMethod(reflect::ClassBuilder<T>& c, const char* name, void (H::*handler)(PointerData&)) {
    if constexpr (std::is_base_of_v<H, T>)
        c.Method(name, [handler](T& self, PointerData* data) {
            if (data) (static_cast<H&>(self).*handler)(*data);
        });
}
}  // namespace detail

template <class T>
void DescribeHandlerMethods(reflect::ClassBuilder<T>& c) {
    detail::HandlerMethod(c, "OnPointerEnter", &PointerEnterHandler::OnPointerEnter);
    detail::HandlerMethod(c, "OnPointerExit", &PointerExitHandler::OnPointerExit);
    detail::HandlerMethod(c, "OnPointerDown", &PointerDownHandler::OnPointerDown);
    detail::HandlerMethod(c, "OnPointerUp", &PointerUpHandler::OnPointerUp);
    detail::HandlerMethod(c, "OnPointerClick", &PointerClickHandler::OnPointerClick);
    detail::HandlerMethod(c, "OnInitializePotentialDrag",
                          &InitializePotentialDragHandler::OnInitializePotentialDrag);
    detail::HandlerMethod(c, "OnBeginDrag", &BeginDragHandler::OnBeginDrag);
    detail::HandlerMethod(c, "OnDrag", &DragHandler::OnDrag);
    detail::HandlerMethod(c, "OnEndDrag", &EndDragHandler::OnEndDrag);
    detail::HandlerMethod(c, "OnScroll", &ScrollHandler::OnScroll);
}

}  // namespace platform::ui
