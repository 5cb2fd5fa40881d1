#pragma once
// Bezier: linear, quadratic and cubic Bezier curves in their Bernstein forms, for scripts.

#include "platform/core/object.h"
#include "platform/math/math.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

class Bezier final : public platform::Object {
public:
    // (1 - t) P0 + t P1.
    static platform::Vector3 BezierCurve(platform::Vector3 P0, platform::Vector3 P1, float t);
    // (1 - t)^2 P0 + 2 t (1 - t) P1 + t^2 P2.
    static platform::Vector3 BezierCurve(platform::Vector3 P0, platform::Vector3 P1, platform::Vector3 P2,
                                         float t);
    // (1 - t)^3 P0 + 3 t (1 - t)^2 P1 + 3 t^2 (1 - t) P2 + t^3 P3.
    static platform::Vector3 BezierCurve(platform::Vector3 P0, platform::Vector3 P1, platform::Vector3 P2,
                                         platform::Vector3 P3, float t);

    static void Describe(platform::reflect::ClassBuilder<Bezier>& c);
};
