/*
 * A hit test turns the screen point into a world point and asks the collider, which is looked up
 * lazily and cached, while the mesh override emits no vertices.
 */
#include "host/widgets/effects/ui_polygon.h"

#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "platform/ui/canvas.h"

platform::physics::PolygonCollider* UIPolygon::GetPolygon() const {
    // A found collider is kept in the mutable handle; a failed lookup isn't remembered, so a
    // collider added later is picked up.
    if (!_polygon && Owner()) _polygon = Owner()->GetComponent<platform::physics::PolygonCollider>();
    return _polygon.Get();
}

bool UIPolygon::IsRaycastLocationValid(platform::Vector2 screen, const platform::ui::Camera* camera) const {
    const platform::physics::PolygonCollider* polygon = GetPolygon();
    if (!polygon) return false;
    const platform::Vector3 world = camera ? camera->ScreenToWorldPoint(screen) : platform::Vector3(screen);
    return polygon->OverlapPoint(platform::Vector2(world));
}

void UIPolygon::OnPopulateMesh(platform::ui::MeshBuilder&) {}

void UIPolygon::Describe(platform::reflect::ClassBuilder<UIPolygon>& c) {
    c.Name("UIPolygon")
        .Base<platform::ui::Image>()
        .Property("polygon", &UIPolygon::GetPolygon)
        .Method("IsRaycastLocationValid", &UIPolygon::IsRaycastLocationValid);
}
