/*
 * Enters the pointer, gesture, zoom and text-field widgets of this folder into the reflection
 * registry in one call.
 */
#include "host/widgets/input/input.h"

#include "host/widgets/richtext/richtext.h"
#include "platform/reflect/registry.h"

namespace widgets::input {

void RegisterClasses() {
    using platform::reflect::Register;
    // Rich-text classes go first, ahead of HyperInput, whose described textToShow field is a
    // handle to one of them.
    widgets::richtext::RegisterClasses();
    Register<ClickPointerRaw>();
    Register<ClickPointer>();
    Register<PointDownset>();
    Register<AutoBtn>();
    Register<UIButtonScale>();
    Register<LongPress>();
    Register<GestureClick>();
    Register<ContinuallyPress>();
    Register<IndependentControl>();
    Register<Zoomer>();
    Register<BorderDragger>();
    Register<ZoomScrollRect>();
    Register<HyperInput>();
    Register<UIInputFieldFilterEmoji>();
    Register<UIInputOnFocus>();
}

}  // namespace widgets::input
