#pragma once
// A stand-in for particle systems: emission over time, lifetimes, a particle budget and a restart when the
// object becomes active again, plus the curves that templates use to shape values.
//
// Particles are neither moved nor drawn: the stand-in keeps how many live and how long each has left, which
// is what the host reads and drives. The gravity modifier is kept for whoever draws them.

#include <vector>

#include "platform/core/component.h"
#include "platform/reflect/convert.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

namespace platform::particles {

// One key of a curve: a value at a time, with the slopes the curve leaves and enters it with.
struct CurveKey {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
    friend bool operator==(const CurveKey&, const CurveKey&) = default;
};

// A curve through keys, sorted by time.
class Curve {
public:
    Curve() = default;
    explicit Curve(std::vector<CurveKey> keys);
    // The straight line from (t0, v0) to (t1, v1).
    static Curve Linear(float t0, float v0, float t1, float v1);

    // The first key's value up to its time, the last key's value from its time on, and between two keys
    // the cubic Hermite segment through their values with the left key's out and the right key's in
    // tangent. 0 for a curve without keys.
    float Evaluate(float time) const;
    const std::vector<CurveKey>& Keys() const { return keys_; }
    friend bool operator==(const Curve&, const Curve&) = default;

private:
    std::vector<CurveKey> keys_;
};

class ParticleSystem : public Component {
public:
    // Main module.
    float startLifetime = 5;  // seconds a particle lives, taken when it is emitted
    float gravityModifier = 0;
    int maxParticles = 1000;  // emission stops while this many live
    bool playOnAwake = true;  // restart whenever the component becomes enabled on an active object
    // Emission module: particles per second.
    float emissionRate = 10;

    int ParticleCount() const { return int(remaining_.size()); }
    bool IsPlaying() const { return playing_; }
    // Starts emitting; living particles stay.
    void Play() { playing_ = true; }
    // Stops emitting; living particles run out their lifetimes.
    void Stop() { playing_ = false; }
    // Removes every particle.
    void Clear();
    // Clears and plays.
    void Restart();
    // Ages the particles by `seconds` (the frame does this with its step), drops the expired ones, then
    // emits what the rate owes for that time when playing.
    void Simulate(float seconds);

    static void Describe(reflect::ClassBuilder<ParticleSystem>& c);

protected:
    void OnEnable() override;
    void OnUpdate() override;

private:
    std::vector<float> remaining_;  // seconds left per particle
    float owed_ = 0;                // fraction of a particle the rate has owed so far
    bool playing_ = false;
};

// Registers the particle classes with the reflection registry; calling it again does nothing.
void RegisterClasses();

}  // namespace platform::particles

namespace platform::reflect {

// A curve from a list of keys, each (time, value) or (time, value, in tangent, out tangent) as a vector
// or a list of numbers; it becomes a list of four-number vectors.
template <>
struct Convert<particles::Curve> {
    static Value To(const particles::Curve& curve);
    static bool From(const Value& v, particles::Curve& out);
    static TypeInfo Info() {
        return detail::MakeTypeInfo<particles::Curve>(TypeInfo::Kind::List, ValueKind::List,
                                                      typeid(particles::Curve), &TypeOf<Vector4>());
    }
};

}  // namespace platform::reflect
