/*
 * Puts the platform's UI and skeleton classes into the reflection registry ahead of the four text
 * widgets that build on them.
 */
#include "host/widgets/richtext/richtext.h"
#include "platform/reflect/registry.h"
#include "platform/skeleton/skeleton.h"
#include "platform/ui/ui.h"

namespace widgets::richtext {

void RegisterClasses() {
    platform::ui::RegisterClasses();
    platform::skeleton::RegisterClasses();
    platform::reflect::Register<HyperText>();
    platform::reflect::Register<EmojiText>();
    platform::reflect::Register<MixText>();
    platform::reflect::Register<SizeFitTTF>();
}

}  // namespace widgets::richtext
