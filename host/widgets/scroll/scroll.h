#pragma once
// Scroll widgets: the drag-receiver base, the recycling snap list and the zone-watching scroll view.

#include "host/widgets/scroll/drag_interface.h"           // IWYU pragma: export
#include "host/widgets/scroll/val_changed_wrap_scroll.h"  // IWYU pragma: export
#include "host/widgets/scroll/wrap_scroll.h"              // IWYU pragma: export

namespace widgets::scroll {

// Registers the scroll widgets and their enums for scripts and templates; calling it again does nothing.
void RegisterClasses();

}  // namespace widgets::scroll
