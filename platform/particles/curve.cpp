/*
 * Evaluates value curves over time-sorted keys and converts them to and from reflected lists. The
 * constructor sets up the order that Evaluate's binary search depends on, and both Linear and the
 * reflected From build their curves through it.
 */
#include <algorithm>

#include "platform/particles/particles.h"

namespace platform::particles {

Curve::Curve(std::vector<CurveKey> keys) : keys_(std::move(keys)) {
    std::stable_sort(keys_.begin(), keys_.end(),
                     [](const CurveKey& a, const CurveKey& b) { return a.time < b.time; });
}

Curve Curve::Linear(float t0, float v0, float t1, float v1) {
    // The slope is per unit of time: (0, 1) to (2, 5) gives 2, which at both ends reduces the
    // cubic to the line. Equal times would divide by zero, so they get 0.
    const float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
    return Curve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

float Curve::Evaluate(float time) const {
    if (keys_.empty()) return 0;
    if (time <= keys_.front().time) return keys_.front().value;
    if (time >= keys_.back().time) return keys_.back().value;
    // The end checks above have dealt with times at or outside the outer keys, so the first later
    // key found here has a predecessor.
    const auto right = std::upper_bound(keys_.begin(), keys_.end(), time,
                                        [](float t, const CurveKey& k) { return t < k.time; });
    const CurveKey& b = *right;
    const CurveKey& a = *(right - 1);
    const float span = b.time - a.time;
    if (span <= 0) return b.value;
    // s goes from 0 to 1 across the segment, and span scales the per-time tangents to it. At s =
    // 0.5 the values weigh 0.5 each and the tangents span/8 and -span/8.
    const float s = (time - a.time) / span, s2 = s * s, s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * span * a.outTangent +
           (-2 * s3 + 3 * s2) * b.value + (s3 - s2) * span * b.inTangent;
}

}  // namespace platform::particles

namespace platform::reflect {

Value Convert<particles::Curve>::To(const particles::Curve& curve) {
    Value::List keys;
    keys.reserve(curve.Keys().size());
    for (const particles::CurveKey& k : curve.Keys())
        keys.emplace_back(Vector4(k.time, k.value, k.inTangent, k.outTangent));
    return Value(std::move(keys));
}

bool Convert<particles::Curve>::From(const Value& v, particles::Curve& out) {
    const auto* list = v.As<Value::List>();
    if (!list) return false;
    std::vector<particles::CurveKey> keys;
    keys.reserve(list->size());
    for (const Value& key : *list) {
        Vector4 full;
        Vector2 plain;
        // A pair leaves both tangents at 0, so the curve is flat where it meets that key.
        if (Convert<Vector4>::From(key, full))
            keys.push_back({full.x, full.y, full.z, full.w});
        else if (Convert<Vector2>::From(key, plain))
            keys.push_back({plain.x, plain.y});
        else
            return false;
    }
    // Assigned only once every key has converted, so a failure leaves `out` as it was.
    out = particles::Curve(std::move(keys));
    return true;
}

}  // namespace platform::reflect
