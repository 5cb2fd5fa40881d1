#pragma once
// The standard scroll view: content dragged inside a viewport, with elastic or clamped edges, inertia
// after release, and a normalized position per axis (0 = left / bottom, 1 = right / top).
//
// Physics runs in the late step on unscaled time: past an edge (elastic) the content springs back over
// about `elasticity` seconds; otherwise, with inertia, the velocity decays by `decelerationRate` per
// second and stops below 1 unit per second. The velocity follows the drag while it lasts, so it is
// already set when the drag ends. The value-changed event fires in the late step of each frame in which
// the normalized position changed, and in the one after a direct set.

#include "platform/core/component.h"
#include "platform/math/math.h"
#include "platform/ui/element.h"
#include "platform/ui/event_system.h"
#include "platform/ui/signal.h"

namespace platform::ui {

class ScrollView : public Component,
                   public InitializePotentialDragHandler,
                   public BeginDragHandler,
                   public DragHandler,
                   public EndDragHandler,
                   public ScrollHandler {
public:
    enum class MovementType { Unrestricted, Elastic, Clamped };

    Handle<UiElement> content;
    Handle<UiElement> viewport;  // none: the view's own element
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;
    bool inertia = true;
    float decelerationRate = 0.135f;  // fraction of the velocity left after one second
    float scrollSensitivity = 1;
    Vector2Signal onValueChanged;

    Vector2 NormalizedPosition();
    // Moves the content so the position reads `value` (per axis, for enabled axes) and stops that axis.
    void SetNormalizedPosition(Vector2 value);
    float HorizontalNormalizedPosition() { return NormalizedPosition().x; }
    void SetHorizontalNormalizedPosition(float value);
    float VerticalNormalizedPosition() { return NormalizedPosition().y; }
    void SetVerticalNormalizedPosition(float value);
    // Content units per second.
    Vector2 Velocity() const { return velocity_; }
    void SetVelocity(Vector2 v) { velocity_ = v; }
    // Zeroes the velocity, so no inertia carries the content on.
    void StopMovement() { velocity_ = {}; }
    bool IsDragging() const { return dragging_; }
    // The viewport that applies.
    UiElement* ViewElement() const;

    // Drag handlers; subclasses that filter drags override them and call these.
    void OnInitializePotentialDrag(PointerData& data) override;
    void OnBeginDrag(PointerData& data) override;
    void OnDrag(PointerData& data) override;
    // Harmless without a begun drag.
    void OnEndDrag(PointerData& data) override;
    void OnScroll(PointerData& data) override;

    static void Describe(reflect::ClassBuilder<ScrollView>& c);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnLateUpdate() override;

private:
    void UpdateBounds();
    // How far the content would be out of the allowed range after moving by `delta`.
    Vector2 CalculateOffset(Vector2 delta) const;
    void SetContentPosition(Vector2 position);
    void SetAxis(int axis, float value);

    Rect viewBounds_, contentBounds_;
    Vector2 velocity_;
    Vector2 pointerStartLocal_, contentStart_;
    Vector2 lastRaised_;
    bool dragging_ = false;
    bool movedThisFrame_ = false;
    bool hasLastRaised_ = false;
    bool raisePending_ = false;
};

// A critically damped step of `current` towards `target` over about `smoothTime` seconds; `velocity` is
// carried between calls. Never overshoots.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime);

}  // namespace platform::ui
