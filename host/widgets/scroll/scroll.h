#pragma once
// Scroll views and layout helpers: a layout that sizes its element to listed children
// (EnPreferredLayout), a design-size element that covers its parent (RectRatioFitter), a text that widens
// about a fixed point (TextPlacementFitter), an object that follows a target (Following), and two
// diagnostics (UIDeviceOrientation, AnchorPos).

#include "host/widgets/scroll/anchor_pos.h"             // IWYU pragma: export
#include "host/widgets/scroll/en_preferred_layout.h"    // IWYU pragma: export
#include "host/widgets/scroll/following.h"              // IWYU pragma: export
#include "host/widgets/scroll/rect_ratio_fitter.h"      // IWYU pragma: export
#include "host/widgets/scroll/text_placement_fitter.h"  // IWYU pragma: export
#include "host/widgets/scroll/ui_device_orientation.h"  // IWYU pragma: export

namespace scroll {

// Registers the scroll and layout classes (and the UI classes they build on) with the reflection registry,
// for scripts and templates: EnPreferredLayout, RectRatioFitter, TextPlacementFitter, Following,
// UIDeviceOrientation and AnchorPos in the global module. Calling it again does nothing.
void RegisterClasses();

}  // namespace scroll
