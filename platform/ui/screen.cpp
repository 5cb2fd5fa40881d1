/*
 * Derives an orientation from the application's screen size, names orientations, and registers
 * both the enum and the screen values with the reflection layer as static properties.
 */
#include "platform/ui/screen.h"

#include "platform/core/application.h"
#include "platform/reflect/registry.h"

namespace platform::ui {

ScreenOrientation CurrentScreenOrientation() {
    // The comparison is strict, so a square screen counts as Portrait. The two other orientations
    // are never returned here.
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
    // Reached only by a value outside the four enumerators, such as one cast from an integer.
    return "Portrait";
}

// The properties bind straight to the application's functions, so no screen state is kept here.
// Only neverSleep is given a setter.
void Screen::Describe(reflect::ClassBuilder<Screen>& c) {
    c.Name("UI.Screen")
        .Enum<ScreenOrientation>("Orientation",
                                 {{"Portrait", ScreenOrientation::Portrait},
                                  {"PortraitUpsideDown", ScreenOrientation::PortraitUpsideDown},
                                  {"LandscapeLeft", ScreenOrientation::LandscapeLeft},
                                  {"LandscapeRight", ScreenOrientation::LandscapeRight}})
        .StaticProperty("width", &Application::ScreenWidth)
        .StaticProperty("height", &Application::ScreenHeight)
        .StaticProperty("dpi", &Application::Dpi)
        .StaticProperty("orientation", &CurrentScreenOrientation)
        .StaticProperty("neverSleep", &Application::ScreenNeverSleeps, &Application::SetScreenNeverSleeps);
}

}  // namespace platform::ui
