#pragma once
// UIDeviceOrientation: a diagnostic that logs, as a warning, the screen and device orientations whenever
// its element's size changes (as it does when the screen turns).

#include <cstdint>
#include <string_view>

#include "platform/core/component.h"
#include "platform/math/math.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}
class UIDeviceOrientation : public platform::Component {
public:
    static constexpr std::string_view kAddedLog = "Add UIDeviceOrientation";
    // Followed by the screen orientation's name, kInputLog and the device orientation's name.
    static constexpr std::string_view kOrientedLog = "Device Oriented to";
    static constexpr std::string_view kInputLog = " Input ";

    static void Describe(platform::reflect::ClassBuilder<UIDeviceOrientation>& c);

protected:
    void OnEnable() override;
    void OnStart() override;
    void OnDisable() override;

private:
    void RectChanged();

    std::uint64_t listener_ = 0;
    platform::Vector2 size_;
};
