#pragma once
// Scroll widgets: the drag-receiver base, the recycling snap list, the zone-watching scroll view, the
// light scroll view with its own physics (with its scroll bar, layout marker and focus variant) and the
// variable-size recycling list built on it.

#include "host/widgets/scroll/drag_interface.h"           // IWYU pragma: export
#include "host/widgets/scroll/focus_scroll.h"             // IWYU pragma: export
#include "host/widgets/scroll/lite_scroll.h"              // IWYU pragma: export
#include "host/widgets/scroll/lite_scroll_item.h"         // IWYU pragma: export
#include "host/widgets/scroll/lite_scroll_slider.h"       // IWYU pragma: export
#include "host/widgets/scroll/recur_wrap_scroll.h"        // IWYU pragma: export
#include "host/widgets/scroll/recur_wrap_scroll_item.h"   // IWYU pragma: export
#include "host/widgets/scroll/val_changed_wrap_scroll.h"  // IWYU pragma: export
#include "host/widgets/scroll/wrap_scroll.h"              // IWYU pragma: export

namespace widgets::scroll {

// Registers the scroll widgets and their enums for scripts and templates; calling it again does nothing.
void RegisterClasses();

}  // namespace widgets::scroll
