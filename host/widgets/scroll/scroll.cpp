#include "host/widgets/scroll/scroll.h"

#include "platform/reflect/registry.h"

namespace widgets::scroll {

void RegisterClasses() {
    platform::reflect::Register<DragInterface>();
    platform::reflect::Register<WrapScroll>();
    platform::reflect::Register<ValChangedWrapScroll>();
}

}  // namespace widgets::scroll
