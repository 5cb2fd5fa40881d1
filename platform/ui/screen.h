#pragma once
// The screen's orientation, as UI code reads it.

#include <string_view>

namespace platform::ui {

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

// The orientation the screen is drawn in. The screen here does not rotate: it is LandscapeLeft when the
// device profile's screen is wider than tall, else Portrait.
ScreenOrientation CurrentScreenOrientation();
// The orientation's name: "Portrait", "PortraitUpsideDown", "LandscapeLeft" or "LandscapeRight".
std::string_view ToString(ScreenOrientation orientation);

}  // namespace platform::ui
