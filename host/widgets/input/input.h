#pragma once
// Pointer input widgets: click components that tell a click from the start of a scroll, press gestures
// (click versus long press, hold-to-repeat, an automatic repeater, a press scale animation, a press offset,
// a group of panels of which only the newest shows) and pan and zoom (a pannable, pinch-zoomable content
// within borders, a pinch zoomer, a scroll view that leaves pinches alone); text fields that show rich text
// while not edited, that filter emoji as they are typed, and that lift their panel above the keyboard.

#include "host/widgets/input/auto_btn.h"                     // IWYU pragma: export
#include "host/widgets/input/border_dragger.h"               // IWYU pragma: export
#include "host/widgets/input/click_pointer.h"                // IWYU pragma: export
#include "host/widgets/input/click_pointer_raw.h"            // IWYU pragma: export
#include "host/widgets/input/continually_press.h"            // IWYU pragma: export
#include "host/widgets/input/gesture_click.h"                // IWYU pragma: export
#include "host/widgets/input/hyper_input.h"                  // IWYU pragma: export
#include "host/widgets/input/independent_control.h"          // IWYU pragma: export
#include "host/widgets/input/long_press.h"                   // IWYU pragma: export
#include "host/widgets/input/point_downset.h"                // IWYU pragma: export
#include "host/widgets/input/ui_button_scale.h"              // IWYU pragma: export
#include "host/widgets/input/ui_input_field_filter_emoji.h"  // IWYU pragma: export
#include "host/widgets/input/ui_input_on_focus.h"            // IWYU pragma: export
#include "host/widgets/input/zoom_scroll_rect.h"             // IWYU pragma: export
#include "host/widgets/input/zoomer.h"                       // IWYU pragma: export

namespace widgets::input {

// Registers every class of this folder (and its enums, and the rich-text classes it builds on) with the
// reflection registry, for templates and
// scripts, in the global module. Calling it again does nothing.
void RegisterClasses();

}  // namespace widgets::input
