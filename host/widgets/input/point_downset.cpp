/*
 * Shifts child elements by an offset while the pointer is down or over the element, and back
 * afterwards. All four pointer handlers and SetForcedSet go through DownPos, which computes each
 * position from the rest positions recorded at creation.
 */
#include "host/widgets/input/point_downset.h"

#include <algorithm>

#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "platform/ui/element.h"
#include "platform/ui/handler_methods.h"

using platform::Vector3;
using platform::ui::UiElement;

void PointDownset::OnCreate() {
    list_pos.clear();
    for (const platform::SceneObject* child : Owner()->ChildrenSnapshot()) {
        const UiElement* e = child->GetComponent<UiElement>();
        // A child without an element still gets a zero entry, which keeps the list's indices in
        // step with the child order that DownPos relies on.
        list_pos.push_back(e ? e->LocalPosition() : Vector3());
    }
}

void PointDownset::DownPos(bool down) {
    if (list_pos.empty()) return;
    // A zero forcedSet counts as unset, so passing zero to SetForcedSet hands control back to the
    // pointer.
    const Vector3 offset = forcedSet != Vector3() ? forcedSet : down ? Downset : Vector3();
    const std::vector<platform::SceneObject*> children = Owner()->ChildrenSnapshot();
    // The child count may have changed since creation; children beyond the recorded ones have no
    // rest position and are not moved.
    const std::size_t count = std::min(children.size(), list_pos.size());
    // Added to the rest position, not the current one, so enter followed by down does not shift
    // twice: rest y 20 with a Downset y of -4 gives 16 both times.
    for (std::size_t i = 0; i < count; ++i)
        if (UiElement* e = children[i]->GetComponent<UiElement>()) e->SetLocalPosition(list_pos[i] + offset);
}

void PointDownset::SetForcedSet(Vector3 vSet, bool down) {
    forcedSet = vSet;
    DownPos(down);
}

void PointDownset::OnPointerDown(platform::ui::PointerData&) {
    DownPos(true);
}

void PointDownset::OnPointerEnter(platform::ui::PointerData&) {
    DownPos(true);
}

void PointDownset::OnPointerUp(platform::ui::PointerData&) {
    DownPos(false);
}

void PointDownset::OnPointerExit(platform::ui::PointerData&) {
    DownPos(false);
}

void PointDownset::Describe(platform::reflect::ClassBuilder<PointDownset>& c) {
    c.Name("PointDownset")
        .Field("list_pos", &PointDownset::list_pos)
        .Field("forcedSet", &PointDownset::forcedSet)
        .Field("Downset", &PointDownset::Downset)
        .Method("SetForcedSet", &PointDownset::SetForcedSet);
    platform::ui::DescribeHandlerMethods(c);
}
