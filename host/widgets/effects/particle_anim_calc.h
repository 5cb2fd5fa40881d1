#pragma once
// ParticleAnimCalc: flies particle emitters from start points to a target in four timed phases (spread out
// from the centre, cruise, accelerate, arrive) and tells the caller how long the flight takes.
//
// The object expects a child "tr_effect" holding "pos_target" (the target) and "particle_fly1",
// "particle_fly2", ... (one particle system each). Positions are local positions in "tr_effect".

#include <vector>

#include "platform/core/component.h"
#include "platform/math/math.h"
#include "platform/particles/particles.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

class ParticleAnimCalc : public platform::Component {
public:
    int particleCount = 10;
    float partd = 0.15f;  // delay before anything moves
    float part0 = 0.3f;   // spread time
    float part1 = 0;      // cruise time
    float part2 = 0.4f;   // arrival time
    float velocity1 = 600;
    float velocity2 = 1000;
    float monitor_timer = -100;  // the flight clock; below -1 the flight is idle
    std::vector<platform::Handle<platform::particles::ParticleSystem>> listParticles;
    std::vector<float> listMid;   // acceleration time per particle
    std::vector<float> listDist;  // distance per particle
    platform::Handle<platform::SceneObject> tr_effect;
    platform::Handle<platform::SceneObject> tr_target;
    std::vector<platform::Vector2> matrix;  // start points
    float prev_dist = 0;                    // distance flown by the first particle

    // Restarts the emitters (by deactivating and reactivating "tr_effect") and the flight clock.
    void ReActive();
    // Prepares a flight from each start point, with lifetimes that last the whole flight, and starts it.
    // Answers the total time in seconds: at least 1, plus 0.1; 0, with an error line, when the children
    // are missing.
    float StartSimulate(std::vector<platform::Vector2> _matrix);

    static void Describe(platform::reflect::ClassBuilder<ParticleAnimCalc>& c);

protected:
    void OnCreate() override;
    void OnUpdate() override;

private:
    void FindChildren();
    // Where particle i is at flight time t.
    platform::Vector2 PositionAt(std::size_t i, float t, platform::Vector2 target);
};
