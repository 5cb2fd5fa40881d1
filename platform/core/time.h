#pragma once
// Clock read-outs of the running engine, in seconds. Without an engine every read-out is 0 (TimeScale 1).

#include <cstdint>

#include "platform/core/object.h"

namespace platform {

namespace detail {
// What DeltaTime answers, kept by the engine (0 without one). Read inline: per-frame hooks ask for it
// once per component.
extern double g_stepSeconds;
}  // namespace detail

// An object only so that scripts can reach the read-outs ("Engine.Time"); never made.
class Time : public Object {
public:
    Time() = delete;
    static void Describe(reflect::ClassBuilder<Time>& c);

    static constexpr double kFixedStep = 0.02;

    // The current frame's step, scaled by TimeScale; inside a fixed step, kFixedStep.
    static double DeltaTime() { return detail::g_stepSeconds; }
    // The current frame's step, unscaled.
    static double UnscaledDeltaTime();
    // Sum of the scaled frame steps so far (at the start of the current frame).
    static double GameTime();
    // Sum of the unscaled frame steps so far.
    static double UnscaledTime();
    // Real seconds since the engine started, read live (the manual clock's own time on a manual clock).
    static double RealTimeSinceStartup();
    // Game time since the last non-additive scene load (or the engine's start).
    static double TimeSinceSceneLoad();
    // Frames begun so far: 0 before the first frame, N during the Nth.
    static std::int64_t FrameCount();
    static double TimeScale();
    // Negative values are clamped to 0 (time stands still, routines waiting on Seconds wait).
    static void SetTimeScale(double scale);
    static double FixedStep() { return kFixedStep; }
};

}  // namespace platform
