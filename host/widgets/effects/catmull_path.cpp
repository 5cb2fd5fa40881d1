/*
 * Scripts queue points with AddWayPoint and arm a run with StartMove; OnUpdate then turns elapsed
 * time into a curve parameter, asks PointAt for a position and writes it to the owner's UI
 * element. The first parameter that yields no position ends the run and triggers the Lua callback.
 * The way points outlive a run, so another StartMove replays them.
 */
#include "host/widgets/effects/catmull_path.h"

#include <cmath>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/reflect/registry.h"
#include "platform/ui/element.h"

using platform::Vector3;

void CatmullPath::AddWayPoint(Vector3 _point, bool _clear) {
    if (_clear) wayvecs.clear();
    wayvecs.push_back(_point);
}

void CatmullPath::StartMove(platform::lua::Function func) {
    stay_func = std::move(func);
    ++moves_;
    cat_timer = 0;
    cat_stay = false;
}

std::optional<Vector3> CatmullPath::PointAt(float u) const {
    const float whole = std::floor(u);
    // The negated test also rejects NaN. With 5 points, u = 1.5 uses points 1 to 4 (1 + 4 <= 5),
    // while u = 2 yields nothing.
    if (!(whole >= 0) || whole + 4 > float(wayvecs.size())) return std::nullopt;
    const auto k = std::size_t(whole);
    const Vector3 p0 = wayvecs[k], p1 = wayvecs[k + 1], p2 = wayvecs[k + 2], p3 = wayvecs[k + 3];
    const float t = u - whole;
    const Vector3 m1 = (p2 - p0) * factor, m2 = (p3 - p1) * factor;
    return p1 + m1 * t + (3 * (p2 - p1) - 2 * m1 - m2) * (t * t) + (2 * (p1 - p2) + m1 + m2) * (t * t * t);
}

void CatmullPath::OnUpdate() {
    if (cat_stay) return;
    cat_timer += float(platform::Time::DeltaTime());
    if (cat_timer <= 0) return;
    float u = cat_timescale * cat_timer;
    u += sq_factor * u * u;
    if (const auto point = PointAt(u)) {
        platform::ui::EnsureElement(Owner())->SetLocalPosition(*point);
        return;
    }
    // Set before the call, so that a StartMove made by the callback can set it back to false.
    cat_stay = true;
    if (!stay_func) return;
    // The call runs on a copy because the script may replace stay_func through StartMove; moves_
    // then differs and the new function is kept.
    const platform::lua::Function called = stay_func;
    const unsigned move = moves_;
    if (const platform::lua::CallResult r = called.Call(); !r)
        platform::LogError("CatmullPath '" + Owner()->Name() + "' end call: " + r.Failure().Text());
    if (moves_ == move) stay_func.Release();
}

void CatmullPath::OnDestroy() {
    stay_func.Release();
}

void CatmullPath::Describe(platform::reflect::ClassBuilder<CatmullPath>& c) {
    c.Name("CatmullPath")
        .Field("waytrans", &CatmullPath::waytrans)
        .Field("factor", &CatmullPath::factor)
        .Field("sq_factor", &CatmullPath::sq_factor)
        .Field("cat_timescale", &CatmullPath::cat_timescale)
        .Method("AddWayPoint", &CatmullPath::AddWayPoint, platform::reflect::Defaults(false))
        .Method("StartMove", &CatmullPath::StartMove);
}
