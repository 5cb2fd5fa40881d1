#pragma once
// Pointer input components: text fields that show rich text while not edited (HyperInput), that filter
// emoji as they are typed (UIInputFieldFilterEmoji), and that lift their panel above the on-screen
// keyboard (UIInputOnFocus).

#include "host/widgets/input/hyper_input.h"                  // IWYU pragma: export
#include "host/widgets/input/ui_input_field_filter_emoji.h"  // IWYU pragma: export
#include "host/widgets/input/ui_input_on_focus.h"            // IWYU pragma: export

namespace input {

// Registers the input components (and the UI and rich-text classes they build on) with the reflection
// registry, for scripts and templates: HyperInput, UIInputFieldFilterEmoji and UIInputOnFocus in the global
// module. Calling it again does nothing.
void RegisterClasses();

}  // namespace input
