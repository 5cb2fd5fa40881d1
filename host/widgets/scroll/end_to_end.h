#pragma once
// Lays a list's elements end to end along one axis and sizes its content to them (the recycling snap list
// and the page carousel share this layout).

#include <span>

#include "platform/core/object.h"
#include "platform/ui/element.h"

namespace widgets::scroll {

// Places each live element after the previous one (rightwards, or downwards when vertical) starting at the
// content's origin, and sets the content's length along the axis to their total; gone elements are skipped.
void LayEndToEnd(std::span<const platform::Handle<platform::ui::UiElement>> elements,
                 platform::ui::UiElement* content, bool horizontal);

}  // namespace widgets::scroll
