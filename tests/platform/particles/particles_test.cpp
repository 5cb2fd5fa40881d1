/*
 * Checks that curves interpolate, clamp and convert to and from reflected values, and that a
 * particle system's count follows its emission rate, lifetime and budget. The curve tests are
 * plain calculations, while the system tests run on an engine fixture that advances a given number
 * of frames of a given length. Expected counts come from rate times simulated time, so changing a
 * rate, step or frame count changes them too.
 */
#include "platform/particles/particles.h"

#include <gtest/gtest.h>

#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::SceneObject;
using platform::particles::Curve;
using platform::particles::CurveKey;
using platform::particles::ParticleSystem;
using platform::reflect::Value;

TEST(Curve, EvaluatesBetweenAndBeyondItsKeys) {
    const Curve line = Curve::Linear(0, 1, 2, 5);
    // Ease in and out: flat tangents at both ends.
    const Curve ease({{1, 10, 0, 0}, {0, 0, 0, 0}});  // keys sorted on construction
    // The line climbs from 1 to 5 over two seconds, a slope of 2, so 0.5 gives 1 + 0.5 * 2 = 2.
    // With flat tangents the ease follows 10 * (3t^2 - 2t^3): at 0.25 that is 10 * (0.1875 -
    // 0.03125) = 1.5625.
    const struct {
        const char* name;
        const Curve* curve;
        float time;
        float expected;
    } cases[] = {
        {"line start", &line, 0, 1},
        {"line middle", &line, 1, 3},
        {"line quarter", &line, 0.5f, 2},
        {"before the first key", &line, -4, 1},
        {"after the last key", &line, 9, 5},
        {"ease middle", &ease, 0.5f, 5},
        {"ease quarter", &ease, 0.25f, 1.5625f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.curve->Evaluate(c.time), c.expected, 1e-5f);
    }
    // No keys evaluate to 0, and a single key holds its value before its own time as well.
    EXPECT_EQ(Curve().Evaluate(0.5f), 0);
    EXPECT_EQ(Curve({{0.5f, 7}}).Evaluate(0), 7);
}

TEST(Curve, ConvertsFromTemplateKeys) {
    const auto curve = platform::reflect::FromValue<Curve>(
        Value(Value::List{Value(Value::List{0, 0}), Value(platform::Vector4(1, 2, 3, 4))}));
    ASSERT_TRUE(curve);
    // A two-number key gets zero tangents; a Vector4 fills time, value and both tangents in that
    // order.
    EXPECT_EQ(curve.Get().Keys(), (std::vector<CurveKey>{{0, 0, 0, 0}, {1, 2, 3, 4}}));
    EXPECT_EQ(platform::reflect::FromValue<Curve>(platform::reflect::ToValue(curve.Get())).Get(),
              curve.Get());
    EXPECT_FALSE(platform::reflect::FromValue<Curve>(Value(Value::List{Value("x")})));
    EXPECT_FALSE(platform::reflect::FromValue<Curve>(Value(3)));
}

class ParticleSystemTest : public Corvix::test::EngineTest {};

TEST_F(ParticleSystemTest, EmitsAtItsRateAndParticlesExpire) {
    auto* ps = SceneObject::Create("snow")->AddComponent<ParticleSystem>();
    ps->emissionRate = 10;
    ps->startLifetime = 1;
    EXPECT_TRUE(ps->IsPlaying());  // plays on awake
    engine.Frames(5, 0.1);         // one particle a tenth of a second
    EXPECT_EQ(ps->ParticleCount(), 5);
    engine.Frames(10, 0.1);  // the first ones expire after a second: a steady ten
    EXPECT_EQ(ps->ParticleCount(), 10);

    ps->startLifetime = 3;  // lifetime is taken at emission; the budget caps the count
    ps->maxParticles = 12;
    // These frames would emit 20 particles that all outlive them, so a count of 12 is the budget
    // at work.
    engine.Frames(20, 0.1);
    EXPECT_EQ(ps->ParticleCount(), 12);

    ps->Stop();
    engine.Frames(31, 0.1);  // the youngest had three seconds left
    EXPECT_EQ(ps->ParticleCount(), 0);
    EXPECT_FALSE(ps->IsPlaying());
}

TEST_F(ParticleSystemTest, ReactivationRestarts) {
    SceneObject* o = SceneObject::Create("fly");
    auto* ps = o->AddComponent<ParticleSystem>();
    ps->emissionRate = 100;
    engine.Frames(3, 0.1);
    // Stopping ends emission but keeps the live particles: 100 a second for 0.3 seconds leaves 30,
    // and the later drop to 0 can only come from reactivation.
    ps->Stop();
    ASSERT_EQ(ps->ParticleCount(), 30);
    o->SetActive(false);
    engine.Frames(1, 0.1);  // nothing moves while inactive
    EXPECT_EQ(ps->ParticleCount(), 30);
    o->SetActive(true);
    EXPECT_EQ(ps->ParticleCount(), 0);
    EXPECT_TRUE(ps->IsPlaying());

    ps->playOnAwake = false;
    // Advances the system by hand: 100 a second for 0.1 seconds gives the 10 particles that must
    // survive the toggle.
    ps->Simulate(0.1f);
    o->SetActive(false);
    o->SetActive(true);
    EXPECT_EQ(ps->ParticleCount(), 10);  // no restart without play-on-awake
}

TEST(ParticleClasses, AreRegistered) {
    platform::particles::RegisterClasses();
    const auto* info = platform::reflect::Registry::Find("Particles.ParticleSystem");
    ASSERT_NE(info, nullptr);
    for (const char* field :
         {"startLifetime", "gravityModifier", "maxParticles", "emissionRate", "particleCount"})
        EXPECT_NE(info->FindField(field), nullptr) << field;
}

}  // namespace
