/*
 * Registers the three signal types for reflection under their own names, all through one shared
 * template so they expose the same members.
 */
#include "platform/ui/signal.h"

#include "platform/reflect/registry.h"

namespace platform::ui {
namespace {
template <class S>
void DescribeSignal(reflect::ClassBuilder<S>& c, std::string_view name) {
    c.Name(name)
        .Method("AddListener", &S::AddListener)
        .Method("RemoveListener", &S::RemoveListener)
        .Method("RemoveAllListeners", &S::RemoveAllListeners)
        .Method("Invoke", &S::Invoke)
        .Property("listenerCount", &S::ListenerCount);
}
}  // namespace

// An explicit specialisation per signal type, because the registered name differs while the
// template arguments alone carry none.
template <>
void ClickSignal::Describe(reflect::ClassBuilder<ClickSignal>& c) {
    DescribeSignal(c, "UI.ClickSignal");
}
template <>
void Vector2Signal::Describe(reflect::ClassBuilder<Vector2Signal>& c) {
    DescribeSignal(c, "UI.Vector2Signal");
}
template <>
void TextSignal::Describe(reflect::ClassBuilder<TextSignal>& c) {
    DescribeSignal(c, "UI.TextSignal");
}

}  // namespace platform::ui
