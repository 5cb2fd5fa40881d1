#pragma once
// Two-dimensional colliders for point tests. Nothing here simulates bodies.

#include <vector>

#include "platform/core/component.h"
#include "platform/math/math.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

namespace platform::physics {

// A polygon in the local space of its object's UI element (the object's transform), shifted by `offset`.
class PolygonCollider : public Component {
public:
    std::vector<Vector2> points;
    Vector2 offset;

    // Whether the world point lies inside the polygon, by the even-odd rule (so a path that crosses
    // itself leaves holes). Disabled colliders and polygons of fewer than three points contain nothing.
    bool OverlapPoint(Vector2 world) const;

    static void Describe(reflect::ClassBuilder<PolygonCollider>& c);
};

// Whether `p` lies inside the closed path, by the even-odd rule; false for fewer than three points.
bool EvenOddContains(const std::vector<Vector2>& path, Vector2 p);

// Registers the collider classes with the reflection registry; calling it again does nothing.
void RegisterClasses();

}  // namespace platform::physics
