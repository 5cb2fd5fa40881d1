#include "host/widgets/scroll/scroll.h"

#include "platform/reflect/registry.h"
#include "platform/ui/ui.h"

namespace widgets::scroll {

void RegisterClasses() {
    using platform::reflect::Register;
    platform::ui::RegisterClasses();
    Register<DragInterface>();
    Register<WrapScroll>();
    Register<ValChangedWrapScroll>();
    Register<EnPreferredLayout>();
    Register<RectRatioFitter>();
    Register<TextPlacementFitter>();
    Register<Following>();
    Register<UIDeviceOrientation>();
    Register<AnchorPos>();
}

}  // namespace widgets::scroll
