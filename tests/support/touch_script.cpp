#include "tests/support/touch_script.h"

#include "platform/input/input.h"

namespace Corvix::test {

using platform::Vector2;

TouchScript::TouchScript(ScopedEngine& engine, int fingerId, double frameSeconds)
    : engine_(engine), finger_(platform::ScriptedPointer::Finger(fingerId)), frameSeconds_(frameSeconds) {}

void TouchScript::Down(Vector2 at) {
    position_ = at;
    finger_.Down(at);
    engine_.Frames(1, frameSeconds_);
}

void TouchScript::Move(Vector2 step, int frames) {
    for (int i = 0; i < frames; ++i) {
        position_ += step;
        finger_.Move(position_);
        engine_.Frames(1, frameSeconds_);
    }
}

void TouchScript::Up(Vector2 lastStep) {
    if (!(lastStep == Vector2())) {
        position_ += lastStep;
        finger_.Move(position_);
    }
    finger_.Up();
    engine_.Frames(1, frameSeconds_);
}

void TouchScript::Drag(Vector2 from, Vector2 step, int frames) {
    Down(from);
    Move(step, frames);
    Up();
}

}  // namespace Corvix::test
