#pragma once
// CatmullPath: moves its object along a spline through way points, then calls Lua.
//
// Each segment is a cubic Hermite curve from one way point to the next whose tangents are `factor` times
// the chord of the neighbouring points (0.5 gives the Catmull-Rom spline); the first and last way points
// only shape the tangents. Time runs faster as it goes: u = s + sq_factor * s^2 with s = cat_timescale *
// elapsed seconds, and segment k is crossed while u runs from k to k + 1.

#include <optional>
#include <vector>

#include "platform/core/component.h"
#include "platform/lua/reference.h"
#include "platform/math/math.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

class CatmullPath : public platform::Component {
public:
    std::vector<platform::Handle<platform::SceneObject>> waytrans;
    float factor = 0.6f;     // tangent scale
    float sq_factor = 0.6f;  // quadratic time warp
    float cat_timescale = 1;
    float cat_timer = 0;
    bool cat_stay = true;               // not moving
    platform::lua::Function stay_func;  // called once when the path ends
    std::vector<platform::Vector3> wayvecs;

    // Appends a way point (local position), after removing the old ones when _clear.
    void AddWayPoint(platform::Vector3 _point, bool _clear);
    // Starts from the beginning of the path; `func` (none for no call) is called with no arguments when the
    // path ends, then let go unless it started another move. A path of fewer than four points ends in the
    // first frame.
    void StartMove(platform::lua::Function func);
    // The point of the path at warped time u (k = integer part of u, on segment k); nothing once u lies
    // past the last segment.
    std::optional<platform::Vector3> PointAt(float u) const;

    static void Describe(platform::reflect::ClassBuilder<CatmullPath>& c);

protected:
    void OnUpdate() override;
    void OnDestroy() override;

private:
    unsigned moves_ = 0;  // StartMove calls so far, to tell whether stay_func replaced itself
};
