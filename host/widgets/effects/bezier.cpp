/*
 * Evaluates Bezier curves of two, three or four control points directly from their weights, which
 * add up to 1; t is not clamped, so values outside 0 to 1 extrapolate.
 */
#include "host/widgets/effects/bezier.h"

#include "platform/reflect/registry.h"

using platform::Vector3;

Vector3 Bezier::BezierCurve(Vector3 P0, Vector3 P1, float t) {
    return (1 - t) * P0 + t * P1;
}

Vector3 Bezier::BezierCurve(Vector3 P0, Vector3 P1, Vector3 P2, float t) {
    const float u = 1 - t;
    // At t = 0.5 the weights are 0.25, 0.5 and 0.25.
    return u * u * P0 + 2 * t * u * P1 + t * t * P2;
}

Vector3 Bezier::BezierCurve(Vector3 P0, Vector3 P1, Vector3 P2, Vector3 P3, float t) {
    const float u = 1 - t;
    return u * u * u * P0 + 3 * t * u * u * P1 + 3 * t * t * u * P2 + t * t * t * P3;
}

void Bezier::Describe(platform::reflect::ClassBuilder<Bezier>& c) {
    // The casts choose one overload each, as the bare name would be ambiguous.
    c.Name("Bezier")
        .StaticMethod("BezierCurve", static_cast<Vector3 (*)(Vector3, Vector3, float)>(&Bezier::BezierCurve))
        .StaticMethod("BezierCurve",
                      static_cast<Vector3 (*)(Vector3, Vector3, Vector3, float)>(&Bezier::BezierCurve))
        .StaticMethod("BezierCurve", static_cast<Vector3 (*)(Vector3, Vector3, Vector3, Vector3, float)>(
                                         &Bezier::BezierCurve));
}
