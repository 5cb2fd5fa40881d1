/*
 * Keeps a content's position and scale consistent while drags, pinches and the spring back change
 * them. All three move it through setAnchor, which works out the borders for the scale in question
 * before it clamps. scaleSelf limits a wanted scale, derives the position that holds one content
 * point in place, and stores the scale only if setAnchor accepted the move. OnUpdate runs the
 * spring back and OnLateUpdate reads the fingers; they share releaseCounter.
 */
#include "host/widgets/input/border_dragger.h"

#include <algorithm>
#include <limits>

#include "host/widgets/input/pinch.h"
#include "platform/core/scene_object.h"
#include "platform/input/input.h"
#include "platform/reflect/registry.h"
#include "platform/ui/handler_methods.h"

using platform::Vector2;
using platform::ui::UiElement;

namespace {
// The spring back snaps on the frame its counter reaches this many frames after a pinch.
constexpr int kSpringBackFrames = 10;
}  // namespace

int BorderDragger::s_baseExist = 0;

void BorderDragger::OnCreate() {
    platform::Input::SetMultiTouchEnabled(true);
    uicam = widgets::input::FindUiCamera();
    ++s_baseExist;
}

void BorderDragger::OnDestroy() {
    if (--s_baseExist == 0) platform::Input::SetMultiTouchEnabled(false);
}

void BorderDragger::OnStart() {
    rtSelf = Owner()->GetComponent<UiElement>();
    const UiElement* view = Viewport.Get();
    if (!view || !rtSelf) return;
    const Vector2 v = view->Size(), d = rtSelf->SizeDelta();
    // The larger ratio wins so that both axes are covered: a 1000 × 1000 content in an 800 × 600
    // viewport gives max(0.8, 0.6) = 0.8.
    minScale = std::max(v.x / d.x, v.y / d.y);
    UpdateBorders(contentScale);
    // A positive x keeps the position the element already has. StartPos is written without
    // clamping.
    if (StartPos.x <= 0) rtSelf->SetAnchoredPosition(StartPos);
}

void BorderDragger::SetContentScale(float value) {
    contentScale = value;
    // Looked up through the owner because rtSelf stays empty until OnStart, and the scale may be
    // set before that. The value is not limited to minScale or MaxScale.
    if (auto* self = Owner() ? Owner()->GetComponent<UiElement>() : nullptr)
        self->SetLocalScale({value, value, value});
}

void BorderDragger::SetPivot(UiElement* rectTransform, Vector2 pivot) {
    widgets::input::SetPivotInPlace(rectTransform, pivot);
}

void BorderDragger::UpdateBorders(float s) {
    const UiElement* view = Viewport.Get();
    const UiElement* self = rtSelf.Get();
    if (!view || !self) return;
    const Vector2 v = view->Size(), d = self->SizeDelta();
    // How far the scaled content sticks out past the viewport. A 1000 × 800 content at scale 1 in
    // an 800 × 600 viewport gives 200 on both axes, so borderMax becomes (-200, -200); a negative
    // overhang gives 0 and clears both flags.
    const float a = s * d.x - v.x, b = s * d.y - v.y;
    draggable = scalable = a >= 0 && b >= 0;
    borderMax = {-std::max(a, 0.0f), -std::max(b, 0.0f)};
}

bool BorderDragger::setAnchor(Vector2 p, float s) {
    UiElement* self = rtSelf.Get();
    if (!self || !Viewport) return false;
    if (s < 0) s = contentScale;
    UpdateBorders(s);
    Vector2 q(std::clamp(p.x, borderMax.x, borderMin.x), std::clamp(p.y, borderMax.y, borderMin.y));
    // Below minScale the borders collapse to 0 on an axis that is too small, so clamping would pin
    // the content to the corner during a pinch.
    if (Exceedable && s < minScale) q = p;
    if (!Exceedable && !scalable) return false;
    self->SetAnchoredPosition(q);
    return true;
}

void BorderDragger::scaleSelf(Vector2 viewPos, Vector2 contentPos, float f) {
    const UiElement* view = Viewport.Get();
    UiElement* self = rtSelf.Get();
    if (!view || !self) return;
    float s;
    if (Exceedable)
        s = std::min(f, MaxScale);
    else if (!manualScaling && contentScale < minScale)
        return;  // only a pinch may bring a content up from below its minimum
    else
        s = platform::Clamp(f, minScale, MaxScale);
    // Solves position + contentPos * s = viewPos, with viewPos moved from the viewport's centre to
    // its lower-left corner. For an 800 × 600 viewport, viewPos (100, 50), contentPos (300, 200)
    // and s = 2 the position is (-100, -50).
    if (setAnchor(viewPos + view->Size() * 0.5f - contentPos * s, s)) {
        self->SetLocalScale({s, s, s});
        contentScale = s;
    } else {
        // setAnchor has already set the borders and flags for the refused scale, so put back those
        // of the scale still in use.
        UpdateBorders(contentScale);
    }
}

void BorderDragger::OnDrag(platform::ui::PointerData& data) {
    if (!draggable || platform::Input::TouchCount() >= 2 || !rtSelf) return;
    setAnchor(rtSelf->AnchoredPosition() + data.delta * contentScale, -1);
}

void BorderDragger::OnUpdate() {
    const int before = releaseCounter;
    // Stops at the largest int, because overflowing a signed counter is undefined.
    if (releaseCounter < std::numeric_limits<int>::max()) ++releaseCounter;
    const UiElement* view = Viewport.Get();
    const UiElement* self = rtSelf.Get();
    if (before >= kSpringBackFrames || contentScale >= minScale || contentScale <= 0 || !view || !self)
        return;
    const Vector2 half = view->Size() * 0.5f, at = self->AnchoredPosition();
    // The integer division comes before the cast. Counters 1 to 9 give 0, which leaves the scale
    // as it is, and 10 gives 1, which jumps to minScale.
    const float t = float(releaseCounter / kSpringBackFrames);  // 0 until the tenth frame, then 1
    // The second argument is the content point now at the viewport's centre, so that point stays
    // put while the scale changes.
    scaleSelf({}, (half - at) / contentScale, platform::Lerp(contentScale, minScale, t));
}

void BorderDragger::OnLateUpdate() {
    UiElement* self = rtSelf.Get();
    if (!self) return;
    if (platform::Input::TouchCount() < 2) {
        zoomStartDist = -1;
    } else if (widgets::input::TwoFingers fingers;
               widgets::input::TwoFingersInside(Viewport.Get(), uicam.Get(), fingers)) {
        // A start distance of 0 (both fingers on one point) cannot be divided by: start again.
        if (zoomStartDist <= 0) {
            // Later frames compare with this start, not with the frame before, so limiting the
            // scale causes no drift. A start of 200 at scale 1 and a distance of 240 now ask for
            // 1.2.
            zoomStartDist = fingers.distance;
            zoomStartScale = self->LocalScale().x;
        } else {
            // Must be set before scaleSelf, which otherwise refuses to raise a content that is
            // below its minimum when Exceedable is off.
            manualScaling = true;
            Vector2 viewPos, contentPos;
            if (platform::ui::ScreenPointToLocalPointInRectangle(Viewport.Get(), fingers.midpoint,
                                                                 uicam.Get(), viewPos) &&
                platform::ui::ScreenPointToLocalPointInRectangle(self, fingers.midpoint, uicam.Get(),
                                                                 contentPos))
                scaleSelf(viewPos, contentPos, zoomStartScale * fingers.distance / zoomStartDist);
            return;
        }
    }
    // The count restarts only if a pinch was under way; restarting it on idle frames would keep
    // the spring back from ever reaching its tenth frame.
    if (manualScaling) releaseCounter = 0;
    manualScaling = false;
}

void BorderDragger::Describe(platform::reflect::ClassBuilder<BorderDragger>& c) {
    c.Name("BorderDragger")
        .Field("StartPos", &BorderDragger::StartPos)
        .Field("Viewport", &BorderDragger::Viewport)
        .Field("MaxScale", &BorderDragger::MaxScale)
        .Field("Exceedable", &BorderDragger::Exceedable)
        .Property("ContentScale", &BorderDragger::ContentScale, &BorderDragger::SetContentScale)
        .Method("SetPivot", &BorderDragger::SetPivot);
    platform::ui::DescribeHandlerMethods(c);
}
