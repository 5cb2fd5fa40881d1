/*
 * Registers the scroll and layout classes, going from foundations to users: the UI and tween
 * modules come first, then DragInterface ahead of WrapScroll and ScrollPage, which name it as
 * their base.
 */
#include "host/widgets/scroll/scroll.h"

#include "platform/reflect/registry.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui.h"

namespace widgets::scroll {

void RegisterClasses() {
    using platform::reflect::Register;
    platform::ui::RegisterClasses();
    platform::tween::RegisterClasses();
    Register<DragInterface>();
    Register<WrapScroll>();
    Register<ValChangedWrapScroll>();
    Register<PageView>();
    Register<ScrollPage>();
    Register<RecurPageScroll>();
    Register<EnPreferredLayout>();
    Register<RectRatioFitter>();
    Register<TextPlacementFitter>();
    Register<Following>();
    Register<UIDeviceOrientation>();
    Register<AnchorPos>();
    Register<LiteScrollItem>();
    Register<LiteScrollSlider>();
    // Precedes the focus variant and the recycling list that build on it.
    Register<LiteScroll>();
    Register<FocusScroll>();
    Register<RecurWrapScrollItem>();
    Register<RecurWrapScroll>();
}

}  // namespace widgets::scroll
