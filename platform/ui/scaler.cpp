/*
 * Recomputes the scale factor of the canvas on the component's own object from the current screen
 * size and overwrites whatever factor was there.
 */
#include "platform/ui/scaler.h"

#include <algorithm>
#include <cmath>

#include "platform/core/application.h"
#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "platform/ui/canvas.h"

namespace platform::ui {

float ReferenceScaler::ScaleFor(Vector2 screen) const {
    // The divisions and logarithms below need positive sides.
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1;
    const float match = std::clamp(matchWidthOrHeight, 0.f, 1.f);
    const float logWidth = std::log2(screen.x / referenceResolution.x);
    const float logHeight = std::log2(screen.y / referenceResolution.y);
    // With an 800 x 600 reference and a match of 0.5, a 1600 x 600 screen gives logs 1 and 0, so
    // the factor is 2^0.5, about 1.41.
    return std::exp2(logWidth + (logHeight - logWidth) * match);
}

void ReferenceScaler::Apply() {
    Canvas* canvas = Owner() ? Owner()->GetComponent<Canvas>() : nullptr;
    if (canvas == nullptr) return;
    canvas->scaleFactor = ScaleFor({float(Application::ScreenWidth()), float(Application::ScreenHeight())});
}

void ReferenceScaler::Describe(reflect::ClassBuilder<ReferenceScaler>& c) {
    c.Name("UI.ReferenceScaler")
        .Field("referenceResolution", &ReferenceScaler::referenceResolution)
        .Field("matchWidthOrHeight", &ReferenceScaler::matchWidthOrHeight)
        .Method("ScaleFor", &ReferenceScaler::ScaleFor);
}

}  // namespace platform::ui
