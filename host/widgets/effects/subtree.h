#pragma once
// Walks over the components of a subtree of scene objects.

#include "platform/core/scene_object.h"

namespace widgets::effects {

namespace detail {
template <class T, class F>
void VisitSubtree(platform::SceneObject& node, bool includeInactive, F& visit) {
    for (T* t : node.GetComponents<T>())
        if (t->IsAlive()) visit(*t);
    for (int i = 0; i < node.ChildCount(); ++i) {
        platform::SceneObject* child = node.Child(i);
        if (child && child->IsAlive() && (includeInactive || child->IsActiveSelf()))
            VisitSubtree<T>(*child, includeInactive, visit);
    }
}
}  // namespace detail

// Calls visit(T&) for every live T on `root` and below it, depth first in sibling order. Objects that are
// not active in the hierarchy, with everything below them, are passed over unless `includeInactive`.
template <class T, class F>
void ForEachInSubtree(platform::SceneObject& root, bool includeInactive, F&& visit) {
    if (!root.IsAlive() || (!includeInactive && !root.IsActiveInHierarchy())) return;
    detail::VisitSubtree<T>(root, includeInactive, visit);
}

}  // namespace widgets::effects
