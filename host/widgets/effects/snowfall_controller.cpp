/*
 * Steers a particle system by feedback: every update reads its particle count and writes back
 * gravity and emission rate, keeping no state between frames.
 */
#include "host/widgets/effects/snowfall_controller.h"

#include "platform/reflect/registry.h"

void SnowfallController::OnUpdate() {
    platform::particles::ParticleSystem* snow = snowParticleSystem.Get();
    if (!snow) return;
    // The count is made a float first, so the division keeps its fraction: 250 particles of 1000
    // give p = 0.25.
    const float p = platform::Clamp01(float(snow->ParticleCount()) / maxParticles);
    // With the default limits, a curve value of 0.5 gives 1 + 0.5 * 4 = 3 here and 10 + 0.5 * 90 =
    // 55 for the emission rate.
    snow->gravityModifier =
        minGravityModifier + gravityModifierCurve.Evaluate(p) * (maxGravityModifier - minGravityModifier);
    snow->emissionRate =
        minEmissionRate + emissionRateCurve.Evaluate(p) * (maxEmissionRate - minEmissionRate);
}

void SnowfallController::Describe(platform::reflect::ClassBuilder<SnowfallController>& c) {
    c.Name("SnowfallController")
        .Field("snowParticleSystem", &SnowfallController::snowParticleSystem)
        .Field("maxGravityModifier", &SnowfallController::maxGravityModifier)
        .Field("minGravityModifier", &SnowfallController::minGravityModifier)
        .Field("maxEmissionRate", &SnowfallController::maxEmissionRate)
        .Field("minEmissionRate", &SnowfallController::minEmissionRate)
        .Field("gravityModifierCurve", &SnowfallController::gravityModifierCurve)
        .Field("emissionRateCurve", &SnowfallController::emissionRateCurve)
        .Field("maxParticles", &SnowfallController::maxParticles);
}
