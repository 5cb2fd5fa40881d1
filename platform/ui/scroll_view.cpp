/*
 * Moves a content element inside a view element in response to drags, wheel input, direct sets and
 * per-frame physics. Both rectangles are measured in the view's local space by UpdateBounds, and
 * the offset and normalized-position arithmetic works on those cached bounds, so they must be
 * refreshed before use. Input handlers move the content at once and leave a velocity behind; the
 * late step then springs, coasts or clamps the content and raises the change event. Moves go
 * through SetContentPosition, which holds disabled axes still.
 */
#include "platform/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/reflect/registry.h"
#include "platform/ui/canvas.h"

namespace platform::ui {
namespace {
// The displacement shown for an overstretch `over` past the edge of a view of size `view`.
float RubberDelta(float over, float view) {
    // A view without size would divide by zero below. The result keeps the sign of `over` and
    // approaches but does not reach `view`: 100 past the edge of a 200 view gives (1 - 1 / 1.275)
    // * 200, about 43.
    if (view <= 0) return 0;
    return (1 - 1 / (std::abs(over) * 0.55f / view + 1)) * view * (over < 0 ? -1.0f : 1.0f);
}

bool Enabled(const ScrollView& v, int axis) {
    return axis == 0 ? v.horizontal : v.vertical;
}
}  // namespace

// Uses a rational approximation of exp(-x) for the decay, which stays stable for long frames. From
// 0 to 100 with no velocity, smoothTime 0.1 and deltaTime 0.02, x is 0.4 and decay about 0.67, so
// the step lands near 6.2 with a velocity near 536.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime) {
    if (deltaTime <= 0) return current;
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2 / smoothTime;
    const float x = omega * deltaTime;
    const float decay = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * decay;
    float out = target + (change + temp) * decay;
    // True when the step passed the target from either side; it then lands exactly there and drops
    // the velocity, which would otherwise carry it past on the next call.
    if ((target - current > 0) == (out > target)) {
        out = target;
        velocity = 0;
    }
    return out;
}

// Falls back to the element on the same object when no live viewport is set; the result can still
// be null, which UpdateBounds checks.
UiElement* ScrollView::ViewElement() const {
    if (UiElement* v = viewport.Get()) return v;
    return Owner() ? Owner()->GetComponent<UiElement>() : nullptr;
}

void ScrollView::UpdateBounds() {
    const UiElement* view = ViewElement();
    const UiElement* c = content.Get();
    // Without a view or content the previous bounds stay in place.
    if (!view || !c) return;
    viewBounds_ = view->GetRect();
    const Matrix4x4 toView = view->WorldToLocal();
    Vector2 lo{1e30f, 1e30f}, hi{-1e30f, -1e30f};
    // Taking the extremes of all transformed corners gives an axis-aligned box even when the
    // content is rotated or scaled relative to the view.
    for (const Vector3& corner : c->WorldCorners()) {
        const Vector2 p(toView.MultiplyPoint3x4(corner));
        lo = Vector2::Min(lo, p);
        hi = Vector2::Max(hi, p);
    }
    // Content smaller than the view behaves as if it filled the view, around its pivot.
    const Vector2 pivot = c->Pivot();
    for (int a = 0; a < 2; ++a) {
        // For a view of 0..200 and content at 80..200 with pivot 1, the excess is 80 and all of it
        // goes below, giving 0..200: content resting at the top needs no correction.
        const float excess = viewBounds_.Size()[a] - (hi[a] - lo[a]);
        if (excess > 0) {
            lo[a] -= excess * pivot[a];
            hi[a] += excess * (1 - pivot[a]);
        }
    }
    contentBounds_ = Rect::MinMax(lo.x, lo.y, hi.x, hi.y);
}

// Returns the correction to add to the moved position, not a distance: with the view at 0..200 and
// content at 0..500, a delta of 30 opens a gap at the low edge and yields -30. UpdateBounds makes
// the content at least as large as the view, so one axis has a gap on one side at most. Disabled
// axes and unrestricted movement yield zero.
Vector2 ScrollView::CalculateOffset(Vector2 delta) const {
    Vector2 offset;
    if (movementType == MovementType::Unrestricted) return offset;
    const Vector2 lo = contentBounds_.Min() + delta, hi = contentBounds_.Max() + delta;
    const Vector2 vlo = viewBounds_.Min(), vhi = viewBounds_.Max();
    for (int a = 0; a < 2; ++a) {
        if (!Enabled(*this, a)) continue;
        if (lo[a] > vlo[a])
            offset[a] = vlo[a] - lo[a];
        else if (hi[a] < vhi[a])
            offset[a] = vhi[a] - hi[a];
    }
    return offset;
}

void ScrollView::SetContentPosition(Vector2 position) {
    UiElement* c = content.Get();
    if (!c) return;
    const Vector2 now = c->AnchoredPosition();
    if (!horizontal) position.x = now.x;
    if (!vertical) position.y = now.y;
    if (!(position == now)) {
        c->SetAnchoredPosition(position);
        // Keeps the cached bounds in step with the new position for whatever reads them next.
        UpdateBounds();
    }
}

Vector2 ScrollView::NormalizedPosition() {
    UpdateBounds();
    Vector2 n;
    for (int a = 0; a < 2; ++a) {
        const float hidden = contentBounds_.Size()[a] - viewBounds_.Size()[a];
        // Nothing is hidden, so there is no range to divide by; the axis reads as one end or the
        // other.
        if (hidden <= 0)
            n[a] = viewBounds_.Min()[a] > contentBounds_.Min()[a] ? 1.0f : 0.0f;
        else
            n[a] = (viewBounds_.Min()[a] - contentBounds_.Min()[a]) / hidden;
    }
    return n;
}

void ScrollView::SetAxis(int axis, float value) {
    UiElement* c = content.Get();
    if (!c || !Enabled(*this, axis)) return;
    UpdateBounds();
    const float hidden = contentBounds_.Size()[axis] - viewBounds_.Size()[axis];
    // The inverse of NormalizedPosition: with 300 units hidden and a view starting at 0, a value
    // of 0.25 puts the content's low edge at -75. The position then shifts by the difference from
    // the present edge.
    const float wantedMin = viewBounds_.Min()[axis] - value * hidden;
    Vector2 p = c->AnchoredPosition();
    p[axis] += wantedMin - contentBounds_.Min()[axis];
    velocity_[axis] = 0;
    SetContentPosition(p);
    // Set even if the content did not move, so the next late step raises the event regardless.
    raisePending_ = true;
}

void ScrollView::SetNormalizedPosition(Vector2 value) {
    SetAxis(0, value.x);
    SetAxis(1, value.y);
}

void ScrollView::SetHorizontalNormalizedPosition(float value) {
    SetAxis(0, value);
}

void ScrollView::SetVerticalNormalizedPosition(float value) {
    SetAxis(1, value);
}

void ScrollView::OnInitializePotentialDrag(PointerData& data) {
    if (data.button != PointerButton::Left) return;
    // Pressing on coasting content stops it, before any drag has begun.
    velocity_ = {};
}

void ScrollView::OnBeginDrag(PointerData& data) {
    if (data.button != PointerButton::Left || !IsActiveAndEnabled() || !content) return;
    Vector2 local;
    if (!ScreenPointToLocalPointInRectangle(ViewElement(), data.position, data.pressEventCamera.Get(), local))
        return;
    UpdateBounds();
    // OnDrag measures from these two starting points instead of adding up steps, so clamping or
    // rubber resistance in one event does not build up into drift in the next.
    pointerStartLocal_ = local;
    contentStart_ = content->AnchoredPosition();
    dragging_ = true;
}

void ScrollView::OnDrag(PointerData& data) {
    if (!dragging_ || data.button != PointerButton::Left || !IsActiveAndEnabled() || !content) return;
    Vector2 local;
    if (!ScreenPointToLocalPointInRectangle(ViewElement(), data.position, data.pressEventCamera.Get(), local))
        return;
    UpdateBounds();
    const Vector2 before = content->AnchoredPosition();
    Vector2 position = contentStart_ + (local - pointerStartLocal_);
    // The bounds describe the content at `before`, so the offset is asked for the move from there.
    const Vector2 offset = CalculateOffset(position - before);
    position += offset;
    if (movementType == MovementType::Elastic)
        for (int a = 0; a < 2; ++a)
            if (offset[a] != 0) position[a] -= RubberDelta(offset[a], viewBounds_.Size()[a]);
    SetContentPosition(position);
    const float dt = float(Time::UnscaledDeltaTime());
    if (inertia && dt > 0) {
        // Measured from the position actually reached, after clamping and axis locks, then blended
        // in so that one jerky event does not set the whole velocity. At dt 0.02 the blend is 0.2.
        const Vector2 now = (content->AnchoredPosition() - before) / dt;
        velocity_ = Vector2::Lerp(velocity_, now, dt * 10);
    }
    movedThisFrame_ = true;
}

void ScrollView::OnEndDrag(PointerData& data) {
    if (data.button != PointerButton::Left) return;
    // The velocity stays, and the late step uses it for inertia.
    dragging_ = false;
}

void ScrollView::OnScroll(PointerData& data) {
    if (!IsActiveAndEnabled() || !content) return;
    UpdateBounds();
    Vector2 delta = data.scrollDelta;
    if (!vertical && std::abs(delta.y) > std::abs(delta.x)) delta.x = delta.y;  // a wheel scrolls rows
    // The vertical part may still be set when that axis is off; SetContentPosition discards it.
    Vector2 position = content->AnchoredPosition() + Vector2(-delta.x, delta.y) * scrollSensitivity;
    // Elastic content may be scrolled past the edge here; the late step springs it back.
    if (movementType == MovementType::Clamped)
        position += CalculateOffset(position - content->AnchoredPosition());
    SetContentPosition(position);
}

void ScrollView::OnEnable() {
    // The first late step after enabling only records a baseline, so it raises nothing unless a
    // direct set is pending.
    hasLastRaised_ = false;
}

void ScrollView::OnDisable() {
    // Drag events that arrive after re-enabling are ignored until a new drag begins.
    dragging_ = false;
    velocity_ = {};
}

void ScrollView::OnLateUpdate() {
    UiElement* c = content.Get();
    if (!c) return;
    UpdateBounds();
    const float dt = float(Time::UnscaledDeltaTime());
    const Vector2 offset = CalculateOffset({});
    // Runs while the content is out of range or still moving; content at rest is left alone.
    if (!dragging_ && dt > 0 && (!(offset == Vector2()) || !(velocity_ == Vector2()))) {
        Vector2 position = c->AnchoredPosition();
        for (int a = 0; a < 2; ++a) {
            if (!Enabled(*this, a)) {
                velocity_[a] = 0;
            } else if (movementType == MovementType::Elastic && offset[a] != 0) {
                float speed = velocity_[a];
                // The target is the nearest allowed position. The axis velocity goes in and comes
                // out, so a fling past the edge flows into the spring.
                position[a] = SmoothDamp(position[a], position[a] + offset[a], speed, elasticity, dt);
                velocity_[a] = std::abs(speed) < 1 ? 0 : speed;
            } else if (inertia) {
                // Raising the rate to dt makes the decay independent of frame rate: at 0.135, a
                // velocity of 100 is 13.5 after one second, however many frames that took.
                velocity_[a] *= std::pow(decelerationRate, dt);
                if (std::abs(velocity_[a]) < 1) velocity_[a] = 0;
                position[a] += velocity_[a] * dt;
            } else {
                velocity_[a] = 0;
            }
        }
        if (movementType == MovementType::Clamped)
            position += CalculateOffset(position - c->AnchoredPosition());
        SetContentPosition(position);
    }
    // Holding still while dragging lets the velocity fade, so a pause before release flings nothing.
    if (dragging_ && !movedThisFrame_ && dt > 0) velocity_ = Vector2::Lerp(velocity_, Vector2(), dt * 10);
    // Cleared only after the check above, ready for the next frame's drag events.
    movedThisFrame_ = false;

    const Vector2 n = NormalizedPosition();
    // A listener that sets the position has its pending flag cleared below, but a changed position
    // differs from the `n` recorded here and so raises the event in the next late step.
    if (raisePending_ || (hasLastRaised_ && !(n == lastRaised_))) onValueChanged.Invoke(n);
    lastRaised_ = n;
    hasLastRaised_ = true;
    raisePending_ = false;
}

// The position getters cast away const because reading a position refreshes the cached bounds. The
// signal is exposed as a pointer into the view, so it is valid only while the view lives.
void ScrollView::Describe(reflect::ClassBuilder<ScrollView>& c) {
    c.Name("UI.ScrollView")
        .Enum<MovementType>("MovementType", {{"Unrestricted", MovementType::Unrestricted},
                                             {"Elastic", MovementType::Elastic},
                                             {"Clamped", MovementType::Clamped}})
        .Field("content", &ScrollView::content)
        .Field("viewport", &ScrollView::viewport)
        .Field("horizontal", &ScrollView::horizontal)
        .Field("vertical", &ScrollView::vertical)
        .Field("movementType", &ScrollView::movementType)
        .Field("elasticity", &ScrollView::elasticity)
        .Field("inertia", &ScrollView::inertia)
        .Field("decelerationRate", &ScrollView::decelerationRate)
        .Field("scrollSensitivity", &ScrollView::scrollSensitivity)
        .Property("onValueChanged",
                  [](const ScrollView& v) { return const_cast<Vector2Signal*>(&v.onValueChanged); })
        .Property(
            "normalizedPosition",
            [](const ScrollView& v) { return const_cast<ScrollView&>(v).NormalizedPosition(); },
            &ScrollView::SetNormalizedPosition)
        .Property(
            "horizontalNormalizedPosition",
            [](const ScrollView& v) { return const_cast<ScrollView&>(v).HorizontalNormalizedPosition(); },
            &ScrollView::SetHorizontalNormalizedPosition)
        .Property(
            "verticalNormalizedPosition",
            [](const ScrollView& v) { return const_cast<ScrollView&>(v).VerticalNormalizedPosition(); },
            &ScrollView::SetVerticalNormalizedPosition)
        .Property("velocity", &ScrollView::Velocity, &ScrollView::SetVelocity)
        .Property("dragging", &ScrollView::IsDragging)
        .Method("StopMovement", &ScrollView::StopMovement)
        .Method("OnInitializePotentialDrag",
                [](ScrollView& v, PointerData* d) {
                    // The handlers take a reference, so a null event from the caller is dropped
                    // here, as in the three wrappers below.
                    if (d) v.OnInitializePotentialDrag(*d);
                })
        .Method("OnBeginDrag",
                [](ScrollView& v, PointerData* d) {
                    if (d) v.OnBeginDrag(*d);
                })
        .Method("OnDrag",
                [](ScrollView& v, PointerData* d) {
                    if (d) v.OnDrag(*d);
                })
        .Method("OnEndDrag", [](ScrollView& v, PointerData* d) {
            if (d) v.OnEndDrag(*d);
        });
}

}  // namespace platform::ui
