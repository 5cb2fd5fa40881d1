/*
 * Checks the touch count afresh at each begin-drag and drag event and hands the event to the base
 * scroll view when the count is one or zero.
 */
#include "host/widgets/input/zoom_scroll_rect.h"

#include "platform/input/input.h"
#include "platform/reflect/registry.h"

void ZoomScrollRect::OnBeginDrag(platform::ui::PointerData& data) {
    if (platform::Input::TouchCount() <= 1) ScrollView::OnBeginDrag(data);
}

void ZoomScrollRect::OnDrag(platform::ui::PointerData& data) {
    if (platform::Input::TouchCount() <= 1) ScrollView::OnDrag(data);
}

void ZoomScrollRect::Describe(platform::reflect::ClassBuilder<ZoomScrollRect>& c) {
    c.Name("ZoomScrollRect").Base<platform::ui::ScrollView>();
}
