#pragma once
// A finger scripted frame by frame through the input layer's scripted pointer, so tests play real gestures
// through the event system on a manual-clock engine.

#include "platform/input/input.h"
#include "platform/math/math.h"
#include "tests/support/engine_fixture.h"

namespace Corvix::test {

class TouchScript {
public:
    // Each frame this script runs lasts `frameSeconds`; touch speeds follow from it.
    explicit TouchScript(ScopedEngine& engine, int fingerId = 0, double frameSeconds = 1.0 / 60.0);

    // Puts the finger down at `at` and runs one frame.
    void Down(platform::Vector2 at);
    // Moves the finger by `step` and runs a frame, `frames` times.
    void Move(platform::Vector2 step, int frames = 1);
    // Lifts the finger (after moving it by `lastStep` in the same frame) and runs one frame.
    void Up(platform::Vector2 lastStep = {});
    // Down, `frames` moves of `step`, then Up with a standing release.
    void Drag(platform::Vector2 from, platform::Vector2 step, int frames);

    platform::Vector2 Position() const { return position_; }
    double FrameSeconds() const { return frameSeconds_; }

private:
    ScopedEngine& engine_;
    platform::ScriptedPointer finger_;
    double frameSeconds_;
    platform::Vector2 position_;
};

}  // namespace Corvix::test
