#pragma once
// What the frame benchmark and its baseline share. The baseline's class lives in frame_baseline.cpp, out
// of sight of the loop that calls it: seeing the only implementation, the compiler would inline it and the
// baseline would be a plain loop rather than one virtual call per object.

#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/time.h"

namespace frame_bench {

struct Mover {
    float position = 0;
    float speed = 1;
    void Step(float dt) { position += speed * dt; }
};

class MoverComponent : public platform::Component {
public:
    Mover mover;

protected:
    void OnUpdate() override { mover.Step(float(platform::Time::DeltaTime())); }
};

struct Stepper {
    virtual ~Stepper() = default;
    virtual void Step(float dt) = 0;
};

// `count` separately allocated steppers, each as large as a MoverComponent, moving a Mover.
std::vector<std::unique_ptr<Stepper>> MakeSteppers(int count);
// The position of a stepper's Mover.
float PositionOf(const Stepper& stepper);

}  // namespace frame_bench
