// The frame benchmark's baseline objects, kept apart from the loop that calls them (see frame_bench.h).

#include "frame_bench.h"

namespace frame_bench {
namespace {

struct MoverStepper final : Stepper {
    Mover mover;
    char padding[sizeof(MoverComponent) > sizeof(Mover) + sizeof(void*)
                     ? sizeof(MoverComponent) - sizeof(Mover) - sizeof(void*)
                     : 1];
    void Step(float dt) override { mover.Step(dt); }
};

}  // namespace

std::vector<std::unique_ptr<Stepper>> MakeSteppers(int count) {
    std::vector<std::unique_ptr<Stepper>> steppers;
    for (int i = 0; i < count; ++i) steppers.push_back(std::make_unique<MoverStepper>());
    return steppers;
}

float PositionOf(const Stepper& stepper) {
    return static_cast<const MoverStepper&>(stepper).mover.position;
}

}  // namespace frame_bench
