#pragma once
// The screen's size, density and orientation, as UI code and scripts read them.

#include <string_view>

#include "platform/core/object.h"

namespace platform::ui {

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

// The orientation the screen is drawn in. The screen here does not rotate: it is LandscapeLeft when the
// device profile's screen is wider than tall, else Portrait.
ScreenOrientation CurrentScreenOrientation();
// The orientation's name: "Portrait", "PortraitUpsideDown", "LandscapeLeft" or "LandscapeRight".
std::string_view ToString(ScreenOrientation orientation);

// "UI.Screen" for scripts: width and height in pixels and the density of the device profile, the
// orientation above, and whether the screen is kept from sleeping. Never made.
class Screen : public Object {
public:
    Screen() = delete;
    static void Describe(reflect::ClassBuilder<Screen>& c);
};

}  // namespace platform::ui
