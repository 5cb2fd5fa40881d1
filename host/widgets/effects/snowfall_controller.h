#pragma once
// SnowfallController: tunes a snow particle system by how full it is. Each frame, with p = particle count /
// maxParticles (clamped to 0..1), the gravity modifier and the emission rate move between their minimum
// and maximum as the two curves say at p.

#include "platform/core/component.h"
#include "platform/particles/particles.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

class SnowfallController : public platform::Component {
public:
    platform::Handle<platform::particles::ParticleSystem> snowParticleSystem;
    float maxGravityModifier = 5;
    float minGravityModifier = 1;
    float maxEmissionRate = 100;
    float minEmissionRate = 10;
    platform::particles::Curve gravityModifierCurve;
    platform::particles::Curve emissionRateCurve;
    float maxParticles = 1000;

    static void Describe(platform::reflect::ClassBuilder<SnowfallController>& c);

protected:
    void OnUpdate() override;
};
