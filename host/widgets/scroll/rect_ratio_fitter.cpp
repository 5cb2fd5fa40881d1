/*
 * Anchors an element to its parent's centre and scales its design size evenly until both of the
 * parent's sides are covered.
 */
#include "host/widgets/scroll/rect_ratio_fitter.h"

#include <algorithm>

#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "platform/ui/element.h"

void RectRatioFitter::OnStart() {
    platform::ui::UiElement* self = Owner()->GetComponent<platform::ui::UiElement>();
    const platform::ui::UiElement* parent = self ? self->ParentElement() : nullptr;
    if (!parent) return;
    const platform::Vector2 p = parent->Size();
    const platform::Vector2 centre{0.5f, 0.5f};
    self->SetAnchorMin(centre);
    self->SetAnchorMax(centre);
    if (FixedPivot) self->SetPivot(centre);
    self->SetSizeDelta(RawSize);
    // With the default RawSize a 1334 x 1500 parent gives max(1, 2) = 2, so the height fits and
    // the width of 2668 overflows.
    const float s = std::max(p.x / RawSize.x, p.y / RawSize.y);
    self->SetLocalScale({s, s, s});
}

void RectRatioFitter::Describe(platform::reflect::ClassBuilder<RectRatioFitter>& c) {
    c.Name("RectRatioFitter")
        .Field("RawSize", &RectRatioFitter::RawSize)
        .Field("FixedPivot", &RectRatioFitter::FixedPivot);
}
