#include "host/widgets/scroll/scroll.h"

#include "platform/reflect/registry.h"

namespace widgets::scroll {

void RegisterClasses() {
    platform::reflect::Register<DragInterface>();
    platform::reflect::Register<WrapScroll>();
    platform::reflect::Register<ValChangedWrapScroll>();
    platform::reflect::Register<LiteScrollItem>();
    platform::reflect::Register<LiteScrollSlider>();
    platform::reflect::Register<LiteScroll>();
    platform::reflect::Register<FocusScroll>();
    platform::reflect::Register<RecurWrapScrollItem>();
    platform::reflect::Register<RecurWrapScroll>();
}

}  // namespace widgets::scroll
