#pragma once
// Pointer input widgets: click components that tell a click from the start of a scroll.

#include "host/widgets/input/click_pointer.h"      // IWYU pragma: export
#include "host/widgets/input/click_pointer_raw.h"  // IWYU pragma: export

namespace widgets::input {

// Registers the input widgets and their enums for scripts and templates; calling it again does nothing.
void RegisterClasses();

}  // namespace widgets::input
