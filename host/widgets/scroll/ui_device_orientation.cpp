/*
 * Watches the rectangle of the object's element while enabled and logs both orientations when its
 * size differs from the stored one. OnEnable stores the size and the listener id, RectChanged
 * compares and renews the size, and OnDisable removes the listener.
 */
#include "host/widgets/scroll/ui_device_orientation.h"

#include <string>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/input/input.h"
#include "platform/reflect/registry.h"
#include "platform/ui/element.h"
#include "platform/ui/screen.h"

namespace {

std::string DeviceOrientationName(platform::DeviceOrientation o) {
    const platform::reflect::EnumInfo* info =
        platform::reflect::Registry::FindEnum(typeid(platform::DeviceOrientation));
    // An unregistered enum or a value without a name leaves this empty, and the number is logged
    // instead.
    const std::string_view name = info ? info->NameOf(std::int64_t(o)) : std::string_view();
    return name.empty() ? std::to_string(int(o)) : std::string(name);
}

}  // namespace

void UIDeviceOrientation::OnEnable() {
    platform::ui::UiElement* e = Owner()->GetComponent<platform::ui::UiElement>();
    if (!e) return;
    // Taken before listening, so the first notification is compared with the size at enabling.
    size_ = e->Size();
    listener_ = e->AddRectChangedListener([this] { RectChanged(); });
}

void UIDeviceOrientation::OnDisable() {
    platform::ui::UiElement* e = Owner()->GetComponent<platform::ui::UiElement>();
    if (e && listener_) e->RemoveRectChangedListener(listener_);
    // Zero marks that no listener is held.
    listener_ = 0;
}

void UIDeviceOrientation::OnStart() {
    platform::LogWarning(kAddedLog);
}

void UIDeviceOrientation::RectChanged() {
    const platform::ui::UiElement* e = Owner()->GetComponent<platform::ui::UiElement>();
    // Notifications that leave the size unchanged are not logged.
    if (!e || e->Size() == size_) return;
    size_ = e->Size();
    platform::LogWarning(std::string(kOrientedLog) +
                         std::string(platform::ui::ToString(platform::ui::CurrentScreenOrientation())) +
                         std::string(kInputLog) +
                         DeviceOrientationName(platform::Input::GetDeviceOrientation()));
}

void UIDeviceOrientation::Describe(platform::reflect::ClassBuilder<UIDeviceOrientation>& c) {
    c.Name("UIDeviceOrientation");
}
