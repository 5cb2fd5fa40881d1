#include "platform/ui/screen.h"

#include "platform/core/application.h"

namespace platform::ui {

ScreenOrientation CurrentScreenOrientation() {
    return Application::ScreenWidth() > Application::ScreenHeight() ? ScreenOrientation::LandscapeLeft
                                                                    : ScreenOrientation::Portrait;
}

std::string_view ToString(ScreenOrientation orientation) {
    switch (orientation) {
        case ScreenOrientation::Portrait:
            return "Portrait";
        case ScreenOrientation::PortraitUpsideDown:
            return "PortraitUpsideDown";
        case ScreenOrientation::LandscapeLeft:
            return "LandscapeLeft";
        case ScreenOrientation::LandscapeRight:
            return "LandscapeRight";
    }
    return "Portrait";
}

}  // namespace platform::ui
