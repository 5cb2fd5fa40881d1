/*
 * Gives the pinch widgets their shared geometry: the camera to test touches with, the midpoint and
 * distance of two fingers, and a pivot change that leaves the element where it is.
 */
#include "host/widgets/input/pinch.h"

#include "platform/core/scene_object.h"
#include "platform/input/input.h"
#include "platform/ui/canvas.h"
#include "platform/ui/element.h"

namespace widgets::input {

using platform::Vector2;

platform::ui::Camera* FindUiCamera() {
    platform::SceneObject* holder = platform::SceneObject::Find(kUiCameraName);
    return holder ? holder->GetComponent<platform::ui::Camera>() : nullptr;
}

bool TwoFingersInside(const platform::ui::UiElement* area, const platform::ui::Camera* camera,
                      TwoFingers& out) {
    // On false `out` is left untouched, so callers must check the result before reading it. With
    // three or more touches only the first two count.
    if (!area || platform::Input::TouchCount() < 2) return false;
    const Vector2 a = platform::Input::GetTouch(0).position, b = platform::Input::GetTouch(1).position;
    if (!platform::ui::RectangleContainsScreenPoint(area, a, camera) ||
        !platform::ui::RectangleContainsScreenPoint(area, b, camera))
        return false;
    out.midpoint = (a + b) * 0.5f;
    out.distance = Vector2::Distance(a, b);
    return true;
}

void SetPivotInPlace(platform::ui::UiElement* element, Vector2 pivot) {
    if (!element) return;
    // The old pivot must be read before SetPivot overwrites it, since the correction depends on
    // the difference.
    const Vector2 size = element->Size(), old = element->Pivot();
    const platform::Vector3 k = element->LocalScale();
    element->SetPivot(pivot);
    // For width 200, x scale 2 and a pivot going from 0 to 0.5, the term is 2 * 200 * (0 - 0.5) =
    // -200, so the local x grows by 200.
    element->SetLocalPosition(element->LocalPosition() - platform::Vector3(k.x * size.x * (old.x - pivot.x),
                                                                           k.y * size.y * (old.y - pivot.y),
                                                                           0));
}

}  // namespace widgets::input
