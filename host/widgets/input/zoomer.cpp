/*
 * Drives a pinch as a small state machine held in startDist: negative means no pinch, otherwise it
 * is the distance that later frames are compared with. ZoomStep reads the fingers, moves the
 * pivot, then scales, in that order, so that the scaling spreads from the pinch centre.
 */
#include "host/widgets/input/zoomer.h"

#include <utility>

#include "host/widgets/input/pinch.h"
#include "platform/core/scene_object.h"
#include "platform/input/input.h"
#include "platform/reflect/registry.h"

using platform::Vector2;
using platform::ui::UiElement;

void Zoomer::OnCreate() {
    platform::Input::SetMultiTouchEnabled(true);
    selfRect = Owner()->GetComponent<UiElement>();
    cam = widgets::input::FindUiCamera();
}

void Zoomer::OnDestroy() {
    platform::Input::SetMultiTouchEnabled(false);
    syncFunc.Release();
}

void Zoomer::SetSyncFunc(platform::lua::Function func) {
    syncFunc = std::move(func);
}

void Zoomer::SetPivot(UiElement* rectTransform, Vector2 pivot) {
    widgets::input::SetPivotInPlace(rectTransform, pivot);
}

void Zoomer::ZoomStep() {
    UiElement* content = contentRect.Get();
    if (platform::Input::TouchCount() < 2 || !content || !selfRect) {
        // Forgetting the start makes the next pinch record its own distance and scale.
        startDist = -1;
        return;
    }
    widgets::input::TwoFingers fingers;
    // The start values are kept here, so a pinch that comes back inside continues from them.
    if (!widgets::input::TwoFingersInside(selfRect.Get(), cam.Get(), fingers)) return;
    if (startDist < 0) {
        startDist = fingers.distance;
        startScale = content->LocalScale().x;
        return;
    }
    Vector2 local;
    const Vector2 size = content->Size();
    if (size.x != 0 && size.y != 0 &&
        platform::ui::ScreenPointToLocalPointInRectangle(content, fingers.midpoint, cam.Get(), local)) {
        // The point measured from the content's lower-left corner, as a fraction of its size.
        const Vector2 fromCorner =
            local + size * 0.5f + Vector2::Scale(size, content->Pivot() - Vector2(0.5f, 0.5f));
        // With size 200 × 100, a central pivot and local (50, -25), the corner distance is (150,
        // 25) and the pivot becomes (0.75, 0.25).
        widgets::input::SetPivotInPlace(content, {fromCorner.x / size.x, fromCorner.y / size.y});
    }
    // A start distance of 0 would divide by zero below.
    if (startDist > 0 && startScale > 0) {
        // From scale 1 at distance 100, a distance of 250 gives 2.5, while 500 gives 5, cut to the
        // default maximum of 4.
        const float s = platform::Clamp(startScale * fingers.distance / startDist, MIN_SCALE, MAX_SCALE);
        content->SetLocalScale({s, s, s});
        syncFunc.CallAndLog();
    }
}

void Zoomer::Describe(platform::reflect::ClassBuilder<Zoomer>& c) {
    c.Name("Zoomer")
        .Field("contentRect", &Zoomer::contentRect)
        .Field("MAX_SCALE", &Zoomer::MAX_SCALE)
        .Field("MIN_SCALE", &Zoomer::MIN_SCALE)
        .Method("LateUpdate", &Zoomer::ZoomStep)
        .Method("SetSyncFunc", &Zoomer::SetSyncFunc)
        .Method("SetPivot", &Zoomer::SetPivot);
}
