/*
 * Keeps a scroll bar's thumb and its view in step, in both directions. Init derives the thumb's
 * scale and travel from the view's sizes; OnNormalizationChanged turns a view position into a
 * thumb position, and OnDrag does the reverse and reports through slidingFunc. The holding flag
 * picks the direction: while it is set, positions from the view are ignored and drags are
 * accepted. Init has to run first, since it supplies the callback and the measurements.
 */
#include "host/widgets/scroll/lite_scroll_slider.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "platform/ui/handler_methods.h"

using platform::Vector2;
using platform::ui::PointerData;
using platform::ui::UiElement;

namespace {

// The shortest thumb while the view is overscrolled.
constexpr float kShortestThumb = 10;

platform::ui::Axis UiAxis(bool vertical) {
    return vertical ? platform::ui::Axis::Vertical : platform::ui::Axis::Horizontal;
}

}  // namespace

void LiteScrollSlider::Init(bool _vertical, Vector2 _viewportSize, Vector2 _contentSize,
                            Vector2 _normalization, std::function<bool(Vector2)> _slidingFunc) {
    vertical = _vertical;
    slidingFunc = std::move(_slidingFunc);
    UiElement* track = slidingArea.Get();
    if (track) slidingSize = track->Size();
    const int axis = AxisIndex();
    const float length = slidingSize[axis];
    const float view = _viewportSize[axis];
    const float content = _contentSize[axis];
    // The + 1 keeps the divisor above zero for empty content. With a view of 200, content of 799
    // and a track of 400, the scale is 0.25, the thumb 100 and the travel 600 / 800 * 400 = 300,
    // so thumb and travel add up to the track.
    baseBarScale = view / (content + 1);
    normalizedArea = {};
    normalizedArea[axis] = (content - view + 1) / (content + 1) * length;
    UiElement* thumb = slidingBar.Get();
    if (thumb) {
        // Anchors and pivot share the track's starting edge, so anchored positions count from
        // there and resizing leaves that edge of the thumb in place.
        const Vector2 corner = vertical ? Vector2(0.5f, 1) : Vector2(0, 0.5f);
        thumb->SetAnchorMin(corner);
        thumb->SetAnchorMax(corner);
        thumb->SetPivot(corner);
    }
    needSliding = baseBarScale > 0 && baseBarScale < 1;
    if (needSliding) {
        if (thumb) thumb->SetSizeWithCurrentAnchors(UiAxis(vertical), length * baseBarScale);
        // Runs after needSliding and the travel are set, because it reads both.
        OnNormalizationChanged(_normalization);
    }
    if (track) track->Owner()->SetActive(needSliding);
}

void LiteScrollSlider::OnNormalizationChanged(Vector2 n) {
    UiElement* thumb = slidingBar.Get();
    if (holding || !needSliding || !thumb) return;
    const int axis = AxisIndex();
    const float length = slidingSize[axis];
    const float k = n[axis];
    // How far the position lies outside 0 ... 1.
    const float over = platform::Clamp(std::abs(k - 0.5f) - 0.5f, 0, 0.5f);
    // On a track of 400, k = 1.2 shrinks a thumb of 100 to 80, and the travel grows to 320 so the
    // thumb can still reach the far end.
    if (over > platform::kSmallestPositiveFloat) {
        const float shortened = std::max(kShortestThumb, (1 - over) * length * baseBarScale);
        thumb->SetSizeWithCurrentAnchors(UiAxis(vertical), shortened);
        normalizedArea[axis] = length - shortened;
    }
    const float travel = normalizedArea[axis];
    // Vertical positions count down from 1 at the top: 0.5 with a travel of 300 gives -150. The
    // clamp holds the thumb at the end while k is out of range.
    thumb->SetAnchoredPosition(vertical ? Vector2(0, platform::Clamp((k - 1) * travel, -travel, 0))
                                        : Vector2(platform::Clamp(k * travel, 0, travel), 0));
}

void LiteScrollSlider::OnInitializePotentialDrag(PointerData&) {
    holding = true;
}

void LiteScrollSlider::OnDrag(PointerData& eventData) {
    UiElement* thumb = slidingBar.Get();
    if (!needSliding || !holding || !thumb) return;
    const float travel = normalizedArea[AxisIndex()];
    Vector2 p = thumb->AnchoredPosition();
    if (vertical)
        p.y = platform::Clamp(p.y + eventData.delta.y, -travel, 0);
    else
        p.x = platform::Clamp(p.x + eventData.delta.x, 0, travel);
    thumb->SetAnchoredPosition(p);
    // A thumb as long as its track has no travel to map onto the view.
    if (travel <= 0 || !slidingFunc) return;
    // Inverse of the placement in OnNormalizationChanged: y = -150 over a travel of 300 gives 0.5.
    slidingFunc(vertical ? Vector2(0, p.y / travel + 1) : Vector2(p.x / travel, 0));
}

void LiteScrollSlider::OnEndDrag(PointerData&) {
    holding = false;
}

void LiteScrollSlider::Describe(platform::reflect::ClassBuilder<LiteScrollSlider>& c) {
    using platform::reflect::Access;
    using Self = LiteScrollSlider;
    c.Name("LiteScrollSlider")
        .Field("slidingArea", &Self::slidingArea)
        .Field("slidingBar", &Self::slidingBar)
        .Field("vertical", &Self::vertical, Access::Read)
        .Field("needSliding", &Self::needSliding, Access::Read)
        .Field("slidingSize", &Self::slidingSize, Access::Read)
        .Field("normalizedArea", &Self::normalizedArea, Access::Read)
        .Field("baseBarScale", &Self::baseBarScale, Access::Read)
        .Field("holding", &Self::holding, Access::Read)
        .Field("slidingFunc", &Self::slidingFunc, Access::Read)
        .Method("Init", &Self::Init)
        .Method("OnNormalizationChanged", &Self::OnNormalizationChanged);
    platform::ui::DescribeHandlerMethods(c);
}
