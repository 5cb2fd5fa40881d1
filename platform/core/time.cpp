/*
 * Answers clock questions by reading the current engine's World on each call, with a fixed
 * fallback when no engine runs; the one value written here is the time scale.
 */
#include "platform/core/time.h"

#include <algorithm>

#include "platform/core/world.h"

namespace platform {

namespace detail {
double g_stepSeconds = 0;
}  // namespace detail

double Time::UnscaledDeltaTime() {
    const auto* w = detail::CurrentWorld();
    return w ? w->unscaledDelta : 0;
}

double Time::GameTime() {
    const auto* w = detail::CurrentWorld();
    return w ? w->gameTime : 0;
}

double Time::UnscaledTime() {
    const auto* w = detail::CurrentWorld();
    return w ? w->unscaledTime : 0;
}

double Time::RealTimeSinceStartup() {
    const auto* w = detail::CurrentWorld();
    return w ? w->RealNow() : 0;
}

double Time::TimeSinceSceneLoad() {
    const auto* w = detail::CurrentWorld();
    return w ? w->gameTime - w->sceneLoadTime : 0;
}

std::int64_t Time::FrameCount() {
    const auto* w = detail::CurrentWorld();
    return w ? w->frame : 0;
}

double Time::TimeScale() {
    const auto* w = detail::CurrentWorld();
    return w ? w->timeScale : 1;
}

// Dropped when no engine runs. With 0.0 as the first argument, std::max also turns a NaN scale
// into 0.
void Time::SetTimeScale(double scale) {
    if (auto* w = detail::CurrentWorld()) w->timeScale = std::max(0.0, scale);
}

}  // namespace platform
