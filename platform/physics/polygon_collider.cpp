/*
 * Tests a world point against a collider's polygon: OverlapPoint brings the point into the
 * polygon's space, and EvenOddContains counts edge crossings there.
 */
#include "platform/core/scene_object.h"
#include "platform/physics/physics.h"
#include "platform/reflect/registry.h"
#include "platform/ui/element.h"

namespace platform::physics {

bool EvenOddContains(const std::vector<Vector2>& path, Vector2 p) {
    const std::size_t n = path.size();
    if (n < 3) return false;
    bool inside = false;
    // j trails i and starts at the last point, so the closing edge is tested without the path
    // repeating its first point.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        // For the square (0,0), (2,0), (2,2), (0,2) and p = (1,1), only the right edge at x = 2
        // toggles, so the point is inside. Level edges fail the y test first, which keeps the
        // divisor from being zero.
        const Vector2 a = path[i], b = path[j];
        // Counts the edges a ray towards +x crosses; half-open in y so a shared vertex counts once.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

bool PolygonCollider::OverlapPoint(Vector2 world) const {
    if (!IsActiveAndEnabled()) return false;
    const ui::UiElement* element = Owner()->GetComponent<ui::UiElement>();
    // Without a UI element the world point is used as it is. Subtracting the offset from the point
    // has the same effect as shifting every polygon point by it.
    const Vector2 local = element ? Vector2(element->WorldToLocal().MultiplyPoint3x4(Vector3(world))) : world;
    return EvenOddContains(points, local - offset);
}

void PolygonCollider::Describe(reflect::ClassBuilder<PolygonCollider>& c) {
    c.Name("Physics.PolygonCollider")
        .Field("points", &PolygonCollider::points)
        .Field("offset", &PolygonCollider::offset)
        .Method("OverlapPoint", &PolygonCollider::OverlapPoint);
}

void RegisterClasses() {
    reflect::Register<PolygonCollider>();
}

}  // namespace platform::physics
