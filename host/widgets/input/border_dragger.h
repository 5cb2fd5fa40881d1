#pragma once
// BorderDragger: a large content inside a viewport, panned with one finger and zoomed with two.
//
// The content (this element: anchored at the viewport's lower-left corner with its pivot there too)
// pans within borders that keep the viewport covered: its anchored position stays within
// [borderMax, borderMin] = [-(scale × size - viewport size), 0] per axis. A two-finger pinch inside the
// viewport zooms it about the pinch centre, between minScale (the content just covers the viewport) and
// MaxScale. With Exceedable the pinch may shrink it below minScale; ten frames after the fingers lift it
// springs back to minScale about the viewport's centre.
//
// The UI camera is the camera on the object named "UICamera" (none: overlay). Multi-touch is switched
// on while any BorderDragger exists and off when the last one is destroyed.

#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/math/math.h"
#include "platform/ui/canvas.h"
#include "platform/ui/element.h"
#include "platform/ui/event_system.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

class BorderDragger : public platform::Component, public platform::ui::DragHandler {
public:
    platform::Vector2 StartPos;                          // anchored position applied at start when x <= 0
    platform::Handle<platform::ui::UiElement> Viewport;  // the window
    float MaxScale = 1.3f;
    bool Exceedable = false;  // allow scales below minScale (and, below it, positions outside the borders)
    platform::Handle<platform::ui::UiElement> rtSelf;  // own element, from start
    platform::Vector2 borderMin{0, 0}, borderMax{1, 1};
    bool draggable = true;       // panning allowed: the scaled content covers the viewport
    bool manualScaling = false;  // a pinch is under way
    platform::Handle<platform::ui::Camera> uicam;
    float minScale = 1;        // the content just covers the viewport
    float zoomStartDist = -1;  // finger distance when the pinch began; < 0 without a pinch
    float zoomStartScale = 1;
    bool scalable = true;
    int releaseCounter = 0;  // frames since the last pinch ended

    float ContentScale() const { return contentScale; }
    // Also sets the own local scale to `value` on all three axes.
    void SetContentScale(float value);
    // Moves the pivot of `rectTransform` without moving it on screen; nothing for none.
    void SetPivot(platform::ui::UiElement* rectTransform, platform::Vector2 pivot);

    // Pans by the pointer's delta × the content scale, within the borders; only while draggable and
    // fewer than two fingers touch.
    void OnDrag(platform::ui::PointerData& data) override;

    static void Describe(platform::reflect::ClassBuilder<BorderDragger>& c);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;      // spring back
    void OnLateUpdate() override;  // pinch
    void OnDestroy() override;

private:
    // Borders, draggable and scalable for scale s.
    void UpdateBorders(float s);
    // Moves to p clamped to the borders at scale s (s < 0: the current scale). False, nothing moved,
    // when the content cannot cover the viewport at s and Exceedable is off (or there is no viewport).
    bool setAnchor(platform::Vector2 p, float s);
    // Scales to f (limited) so that contentPos of the content lands on viewPos of the viewport.
    void scaleSelf(platform::Vector2 viewPos, platform::Vector2 contentPos, float f);

    float contentScale = 1;
    static int s_baseExist;  // BorderDraggers in existence
};
