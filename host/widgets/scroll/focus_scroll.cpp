/*
 * Scales and shifts the content's children by their distance from the viewport's centre. The init
 * step records each child with its unshifted position, and the late step computes from that record
 * every frame, so shifts do not add up. The two lists are parallel: entry i of one belongs to
 * entry i of the other.
 */
#include "host/widgets/scroll/focus_scroll.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"

using platform::Handle;
using platform::Vector2;
using platform::Vector3;
using platform::ui::UiElement;

void FocusScroll::afterInit() {
    LiteScroll::afterInit();
    focusOffset = {viewportSize.x * FocusRatio, viewportSize.y * FocusRatio, 0};
    const UiElement* c = content.Get();
    if (!c) return;
    std::vector<Handle<UiElement>> elements;
    std::vector<Vector3> positions;
    for (platform::SceneObject* child : c->Owner()->ChildrenSnapshot()) {
        UiElement* e = child->GetComponent<UiElement>();
        if (!e) continue;
        const Handle<UiElement> element(e);
        const auto known = std::find(listElts.begin(), listElts.end(), element);
        // The old lists stay intact until the new ones replace them below, so a repeated Init can
        // still look up the recorded position.
        const bool keep = !align && known != listElts.end();
        positions.push_back(keep ? posElts[std::size_t(known - listElts.begin())] : e->LocalPosition());
        elements.push_back(element);
    }
    listElts = std::move(elements);
    posElts = std::move(positions);
}

void FocusScroll::afterLateUpdate() {
    const UiElement* c = content.Get();
    if (!c) return;
    const Vector2 p = c->AnchoredPosition();
    const Vector3 across = vertical ? Vector3(-1, 0, 0) : Vector3(0, 1, 0);
    const Vector3 shift = Vector3::Scale(across, focusOffset);
    for (std::size_t i = 0; i < listElts.size(); ++i) {
        UiElement* e = listElts[i].Get();
        if (!e) continue;
        const Vector3 local = e->LocalPosition();
        // Zero at the centre: with a viewport 400 wide and the content at x -100, an element at x
        // 300 gives 300 - 100 - 200 = 0.
        const float d =
            vertical ? p.y + local.y + 0.5f * viewportSize.y : p.x + local.x - 0.5f * viewportSize.x;
        const float s = 1 - ScaleRatio * std::abs(d) / 100;
        e->SetLocalScale({s, s, s});
        // In a horizontal view 500 high, FocusRatio -0.1 gives a full shift of -50; at scale 0.8
        // the element takes 0.2 of it, -10.
        e->SetLocalPosition(posElts[i] + shift * (1 - s));
    }
}

void FocusScroll::Describe(platform::reflect::ClassBuilder<FocusScroll>& c) {
    using platform::reflect::Access;
    using Self = FocusScroll;
    c.Name("FocusScroll")
        .Base<LiteScroll>()
        .Field("ScaleRatio", &Self::ScaleRatio)
        .Field("FocusRatio", &Self::FocusRatio)
        .Field("focusOffset", &Self::focusOffset, Access::Read)
        .Field("listElts", &Self::listElts)
        .Field("posElts", &Self::posElts, Access::Read);
}
