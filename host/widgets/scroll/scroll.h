#pragma once
// Scroll views and layout helpers: the drag-receiver base, the recycling snap list, the zone-watching
// scroll view, the light scroll view with its own physics (with its scroll bar, layout marker and focus
// variant) and the variable-size recycling list built on it; a layout that sizes its element to listed
// children (EnPreferredLayout), a design-size element that covers its parent (RectRatioFitter), a text
// that widens about a fixed point (TextPlacementFitter), an object that follows a target (Following), and
// two diagnostics (UIDeviceOrientation, AnchorPos).
// Paged views: a carousel of pages (PageView), page snapping for the standard scroll view (ScrollPage)
// and an endless book shown with two page objects (RecurPageScroll).

#include "host/widgets/scroll/anchor_pos.h"               // IWYU pragma: export
#include "host/widgets/scroll/drag_interface.h"           // IWYU pragma: export
#include "host/widgets/scroll/en_preferred_layout.h"      // IWYU pragma: export
#include "host/widgets/scroll/focus_scroll.h"             // IWYU pragma: export
#include "host/widgets/scroll/following.h"                // IWYU pragma: export
#include "host/widgets/scroll/lite_scroll.h"              // IWYU pragma: export
#include "host/widgets/scroll/lite_scroll_item.h"         // IWYU pragma: export
#include "host/widgets/scroll/lite_scroll_slider.h"       // IWYU pragma: export
#include "host/widgets/scroll/page_view.h"                // IWYU pragma: export
#include "host/widgets/scroll/rect_ratio_fitter.h"        // IWYU pragma: export
#include "host/widgets/scroll/recur_page_scroll.h"        // IWYU pragma: export
#include "host/widgets/scroll/recur_wrap_scroll.h"        // IWYU pragma: export
#include "host/widgets/scroll/recur_wrap_scroll_item.h"   // IWYU pragma: export
#include "host/widgets/scroll/scroll_page.h"              // IWYU pragma: export
#include "host/widgets/scroll/text_placement_fitter.h"    // IWYU pragma: export
#include "host/widgets/scroll/ui_device_orientation.h"    // IWYU pragma: export
#include "host/widgets/scroll/val_changed_wrap_scroll.h"  // IWYU pragma: export
#include "host/widgets/scroll/wrap_scroll.h"              // IWYU pragma: export

namespace widgets::scroll {

// Registers the scroll and layout classes and their enums (and the UI classes they build on) with the
// reflection registry, for scripts and templates, in the global module. Calling it again does nothing.
void RegisterClasses();

}  // namespace widgets::scroll
