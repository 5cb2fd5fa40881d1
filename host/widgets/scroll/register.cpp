/*
 * Registers the platform UI classes, then six layout and diagnostic components, a subset of what
 * widgets::scroll::RegisterClasses registers along with the scroll views.
 */
#include "host/widgets/scroll/scroll.h"
#include "platform/reflect/registry.h"
#include "platform/ui/ui.h"

namespace scroll {

void RegisterClasses() {
    platform::ui::RegisterClasses();
    platform::reflect::Register<EnPreferredLayout>();
    platform::reflect::Register<RectRatioFitter>();
    platform::reflect::Register<TextPlacementFitter>();
    platform::reflect::Register<Following>();
    platform::reflect::Register<UIDeviceOrientation>();
    platform::reflect::Register<AnchorPos>();
}

}  // namespace scroll
