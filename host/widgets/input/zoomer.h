#pragma once
// Zoomer: zooms contentRect by a two-finger pinch inside its own element. Each zoom step first moves the
// content's pivot (without moving it on screen) to the point under the pinch centre, then scales it to
// the pinch's start scale × the change of the finger distance, within [MIN_SCALE, MAX_SCALE], and calls
// syncFunc. The first frame with two fingers only records the start.
//
// The camera is the one on the object named "UICamera" (none: overlay). Multi-touch is switched on when
// a Zoomer is created and off when any Zoomer is destroyed. Destruction releases the function.

#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/lua/reference.h"
#include "platform/math/math.h"
#include "platform/ui/canvas.h"
#include "platform/ui/element.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

class Zoomer : public platform::Component {
public:
    platform::Handle<platform::ui::UiElement> contentRect;  // what is zoomed
    platform::Handle<platform::ui::UiElement> selfRect;     // own element: the pinch area
    platform::Handle<platform::ui::Camera> cam;
    float startDist = -1;  // finger distance when the pinch began; < 0 without a pinch
    float startScale = -1;
    float MAX_SCALE = 4;
    float MIN_SCALE = 1;
    platform::lua::Function syncFunc;  // called after every zoom step

    void SetSyncFunc(platform::lua::Function func);
    // Moves the pivot of `rectTransform` without moving it on screen; nothing for none.
    void SetPivot(platform::ui::UiElement* rectTransform, platform::Vector2 pivot);
    // One zoom step; the late step of every frame runs one, and scripts may run more.
    void ZoomStep();

    static void Describe(platform::reflect::ClassBuilder<Zoomer>& c);

protected:
    void OnCreate() override;
    void OnLateUpdate() override { ZoomStep(); }
    void OnDestroy() override;
};
