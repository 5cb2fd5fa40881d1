#pragma once
// Helpers shared by the pinch widgets (private to this folder).

#include "platform/math/math.h"

namespace platform::ui {
class Camera;
class UiElement;
}  // namespace platform::ui

namespace widgets::input {

// The scene object whose camera the pinch widgets see the UI through.
inline constexpr const char* kUiCameraName = "UICamera";

// The camera on the active scene object named "UICamera"; nullptr (overlay) when there is none.
platform::ui::Camera* FindUiCamera();

// The first two touches, when there are two and both lie inside `area` seen through `camera`.
struct TwoFingers {
    platform::Vector2 midpoint;
    float distance = 0;
};
bool TwoFingersInside(const platform::ui::UiElement* area, const platform::ui::Camera* camera,
                      TwoFingers& out);

// Moves the pivot of `element` to `pivot` without moving the element on screen: its local position
// makes up for the pivot's shift (scaled by its size and local scale). Nothing for a null element.
void SetPivotInPlace(platform::ui::UiElement* element, platform::Vector2 pivot);

}  // namespace widgets::input
