/*
 * Flies emitters along straight lines by computing each position afresh from the flight clock.
 * StartSimulate looks up the emitters, derives each one's acceleration time from its distance and
 * then calls ReActive, which zeroes the clock; from then on OnUpdate advances it and places the
 * emitters through PositionAt. The lists for start points, emitters, times and distances share one
 * index.
 */
#include "host/widgets/effects/particle_anim_calc.h"

#include <algorithm>
#include <string>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/reflect/registry.h"
#include "platform/ui/element.h"

using platform::Vector2;

namespace {
constexpr float kLifetimeMargin = 0.03f;  // emitters outlive the flight by this much
constexpr float kIdleAfter = 3;           // flight clock reading after which the flight stops
constexpr float kIdle = -100;

Vector2 LocalPositionOf(platform::SceneObject* object) {
    const platform::ui::UiElement* e = object ? object->GetComponent<platform::ui::UiElement>() : nullptr;
    // A missing object or element counts as the origin.
    return e ? Vector2(e->LocalPosition()) : Vector2();
}
}  // namespace

void ParticleAnimCalc::OnCreate() {
    FindChildren();
}

void ParticleAnimCalc::FindChildren() {
    tr_effect = Owner()->FindChild("tr_effect");
    tr_target = tr_effect ? tr_effect->FindChild("pos_target") : nullptr;
}

float ParticleAnimCalc::StartSimulate(std::vector<Vector2> _matrix) {
    listParticles.clear();
    listMid.clear();
    listDist.clear();
    matrix = std::move(_matrix);
    particleCount = int(matrix.size());
    if (!tr_target) FindChildren();
    if (!tr_target) {
        platform::LogError("ParticleAnimCalc '" + Owner()->Name() +
                           "' has no tr_effect/pos_target to fly to");
        return 0;
    }
    for (int i = 1; i <= particleCount; ++i) {
        platform::SceneObject* fly = tr_effect->FindChild("particle_fly" + std::to_string(i));
        auto* system = fly ? fly->GetComponent<platform::particles::ParticleSystem>() : nullptr;
        if (!system)
            platform::LogError("ParticleAnimCalc: no particle system at tr_effect/particle_fly" +
                               std::to_string(i));
        // A missing system still takes its slot, so that listParticles[i] goes on matching
        // matrix[i].
        listParticles.emplace_back(system);
    }
    const Vector2 target = LocalPositionOf(tr_target.Get());
    float longest = 1;
    for (std::size_t i = 0; i < matrix.size(); ++i) {
        const float dist = Vector2::Distance(matrix[i], target);
        // The acceleration time that makes cruise, acceleration and arrival cover exactly the distance.
        const float mid = (dist - velocity1 * part1 - velocity2 * part2) / ((velocity1 + velocity2) * 0.5f);
        // With the default speeds and times, a distance of 800 gives mid = (800 - 0 - 400) / 800 =
        // 0.5, and flight below becomes 0.3 + 0 + 0.5 + 0.4 = 1.2 seconds.
        listDist.push_back(dist);
        listMid.push_back(mid);
        const float flight = part0 + part1 + mid + part2;
        if (auto* system = listParticles[i].Get()) system->startLifetime = flight + kLifetimeMargin;
        longest = std::max(longest, flight);
    }
    ReActive();
    return longest + 0.1f;
}

void ParticleAnimCalc::ReActive() {
    if (platform::SceneObject* effect = tr_effect.Get()) {
        effect->SetActive(false);
        effect->SetActive(true);
    }
    // Zero is also what wakes OnUpdate, which skips its work while the clock is below -1.
    monitor_timer = 0;
}

Vector2 ParticleAnimCalc::PositionAt(std::size_t i, float t, Vector2 target) {
    const Vector2 start = matrix[i];
    const float mid = listMid[i];
    if (t < partd) return {};
    if (t < partd + part0) {
        // A cubic ease-out from the centre to the start point: halfway through part0, left is 0.5
        // and the emitter has covered 1 - 0.125 = 0.875 of the way.
        const float left = 1 - (t - partd) / part0;
        return start * platform::Clamp01(1 - left * left * left);
    }
    float s;
    if (t < partd + part0 + part1) {
        s = (t - partd - part0) * velocity1;
    } else if (t < partd + part0 + part1 + mid) {
        // Reached just when mid is above zero, so the division is sound. A target nearer than the
        // cruise and arrival distances makes mid negative, and the flight goes straight to the
        // last branch.
        const float tau = t - (partd + part0 + part1);
        // Distance under a speed rising evenly from velocity1 to velocity2; at tau = mid it equals
        // the sum the last branch starts from, so the movement has no jump.
        s = velocity1 * part1 + tau * (2 * velocity1 + tau * (velocity2 - velocity1) / mid) * 0.5f;
    } else {
        s = (t - (partd + part0 + part1 + mid)) * velocity2 + velocity1 * part1 +
            mid * 0.5f * (velocity1 + velocity2);
    }
    if (i == 0) prev_dist = s;
    // A start point on the target has nowhere to go: it is there already.
    const float done = listDist[i] > 0 ? platform::Clamp01(s / listDist[i]) : 1.0f;
    return start + (target - start) * done;
}

void ParticleAnimCalc::OnUpdate() {
    if (monitor_timer < -1) return;
    const float t = monitor_timer += float(platform::Time::DeltaTime());
    // The target is read every frame, so the line follows it if it moves, while distances and
    // times stay those of the start.
    const Vector2 target = LocalPositionOf(tr_target.Get());
    // The second bound matters too: after a failed StartSimulate, matrix is filled but
    // listParticles is empty.
    for (std::size_t i = 0; i < listParticles.size() && i < matrix.size(); ++i) {
        const Vector2 p = PositionAt(i, t, target);
        if (auto* system = listParticles[i].Get())
            platform::ui::EnsureElement(system->Owner())->SetLocalPosition({p.x, p.y, 0});
    }
    // Stops the updates; the emitters stay where the last frame put them.
    if (monitor_timer > kIdleAfter) monitor_timer = kIdle;
}

void ParticleAnimCalc::Describe(platform::reflect::ClassBuilder<ParticleAnimCalc>& c) {
    c.Name("ParticleAnimCalc")
        .Field("particleCount", &ParticleAnimCalc::particleCount)
        .Field("partd", &ParticleAnimCalc::partd)
        .Field("part0", &ParticleAnimCalc::part0)
        .Field("part1", &ParticleAnimCalc::part1)
        .Field("part2", &ParticleAnimCalc::part2)
        .Field("velocity1", &ParticleAnimCalc::velocity1)
        .Field("velocity2", &ParticleAnimCalc::velocity2)
        .Method("ReActive", &ParticleAnimCalc::ReActive)
        .Method("StartSimulate", &ParticleAnimCalc::StartSimulate);
}
