#pragma once
// Scroll views and layout helpers: the drag-receiver base, the recycling snap list and the zone-watching
// scroll view; a layout that sizes its element to listed children (EnPreferredLayout), a design-size
// element that covers its parent (RectRatioFitter), a text that widens about a fixed point
// (TextPlacementFitter), an object that follows a target (Following), and two diagnostics
// (UIDeviceOrientation, AnchorPos).

#include "host/widgets/scroll/anchor_pos.h"               // IWYU pragma: export
#include "host/widgets/scroll/drag_interface.h"           // IWYU pragma: export
#include "host/widgets/scroll/en_preferred_layout.h"      // IWYU pragma: export
#include "host/widgets/scroll/following.h"                // IWYU pragma: export
#include "host/widgets/scroll/rect_ratio_fitter.h"        // IWYU pragma: export
#include "host/widgets/scroll/text_placement_fitter.h"    // IWYU pragma: export
#include "host/widgets/scroll/ui_device_orientation.h"    // IWYU pragma: export
#include "host/widgets/scroll/val_changed_wrap_scroll.h"  // IWYU pragma: export
#include "host/widgets/scroll/wrap_scroll.h"              // IWYU pragma: export

namespace widgets::scroll {

// Registers the scroll and layout classes and their enums (and the UI classes they build on) with the
// reflection registry, for scripts and templates, in the global module. Calling it again does nothing.
void RegisterClasses();

}  // namespace widgets::scroll
