/*
 * Tracks a particle population as a list of remaining lifetimes plus a fractional emission debt.
 * OnUpdate passes the frame's time step to Simulate, which ages the living first and emits second,
 * so new particles start with their full lifetime.
 */
#include <algorithm>

#include "platform/core/time.h"
#include "platform/particles/particles.h"
#include "platform/reflect/registry.h"

namespace platform::particles {

void ParticleSystem::Clear() {
    remaining_.clear();
    owed_ = 0;
}

void ParticleSystem::Restart() {
    Clear();
    Play();
}

void ParticleSystem::Simulate(float seconds) {
    if (seconds <= 0) return;
    // Survivors are packed to the front in place; `kept` never passes the read position, so no
    // unread lifetime is overwritten.
    std::size_t kept = 0;
    for (float left : remaining_)
        if (left > seconds) remaining_[kept++] = left - seconds;
    remaining_.resize(kept);
    if (!playing_ || startLifetime <= 0) return;
    // The fraction carries over so that low rates still emit: 10 per second at 0.016 s adds 0.16 a
    // step, and the seventh step reaches 1.12, which gives one particle and leaves 0.12.
    owed_ += emissionRate * seconds;
    const int due = int(owed_);
    owed_ -= float(due);
    // Particles beyond the budget are dropped, not postponed, because owed_ has already given up
    // all of `due`. The floor of 0 covers a maxParticles set below the living count.
    const int room = std::max(0, maxParticles - ParticleCount());
    remaining_.insert(remaining_.end(), std::size_t(std::min(due, room)), startLifetime);
}

void ParticleSystem::OnEnable() {
    if (playOnAwake) Restart();
}

void ParticleSystem::OnUpdate() {
    Simulate(float(Time::DeltaTime()));
}

void ParticleSystem::Describe(reflect::ClassBuilder<ParticleSystem>& c) {
    c.Name("Particles.ParticleSystem")
        .Field("startLifetime", &ParticleSystem::startLifetime)
        .Field("gravityModifier", &ParticleSystem::gravityModifier)
        .Field("maxParticles", &ParticleSystem::maxParticles)
        .Field("playOnAwake", &ParticleSystem::playOnAwake)
        .Field("emissionRate", &ParticleSystem::emissionRate)
        .Property("particleCount", &ParticleSystem::ParticleCount)
        .Property("isPlaying", &ParticleSystem::IsPlaying)
        .Method("Play", &ParticleSystem::Play)
        .Method("Stop", &ParticleSystem::Stop)
        .Method("Clear", &ParticleSystem::Clear)
        .Method("Restart", &ParticleSystem::Restart)
        .Method("Simulate", &ParticleSystem::Simulate);
}

void RegisterClasses() {
    reflect::Register<ParticleSystem>();
}

}  // namespace platform::particles
