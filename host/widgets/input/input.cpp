#include "host/widgets/input/input.h"

#include "platform/reflect/registry.h"

namespace widgets::input {

void RegisterClasses() {
    platform::reflect::Register<ClickPointerRaw>();
    platform::reflect::Register<ClickPointer>();
}

}  // namespace widgets::input
