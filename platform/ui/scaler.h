#pragma once
// Screen scaling of a canvas: the canvas on the same object gets the scale factor that makes a reference
// resolution fit the screen, matching the width, the height, or a blend of both.

#include "platform/core/component.h"
#include "platform/math/math.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

namespace platform::ui {

class ReferenceScaler : public Component {
public:
    Vector2 referenceResolution{800, 600};
    // 0 matches the width, 1 the height; values between blend the two ratios (in log space, so doubling
    // one side and halving the other keeps the factor).
    float matchWidthOrHeight = 0;

    // The factor for a screen of that size; 1 when a reference or screen side is not positive.
    float ScaleFor(Vector2 screen) const;

    static void Describe(reflect::ClassBuilder<ReferenceScaler>& c);

protected:
    // The factor follows the screen and the settings every frame.
    void OnEnable() override { Apply(); }
    void OnUpdate() override { Apply(); }

private:
    void Apply();
};

}  // namespace platform::ui
