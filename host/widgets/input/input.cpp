#include "host/widgets/input/input.h"

#include "platform/reflect/registry.h"

namespace widgets::input {

void RegisterClasses() {
    using platform::reflect::Register;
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
}

}  // namespace widgets::input
