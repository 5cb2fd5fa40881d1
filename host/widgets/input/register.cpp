/*
 * Registers the rich-text classes and then the three text-field widgets with the reflection
 * registry, leaving out the pointer widgets.
 */
#include "host/widgets/input/input.h"
#include "host/widgets/richtext/richtext.h"
#include "platform/reflect/registry.h"

namespace input {

void RegisterClasses() {
    richtext::RegisterClasses();
    platform::reflect::Register<HyperInput>();
    platform::reflect::Register<UIInputFieldFilterEmoji>();
    platform::reflect::Register<UIInputOnFocus>();
}

}  // namespace input
