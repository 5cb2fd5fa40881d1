#pragma once
// The stage for the pointer-input widget tests: a manual-clock engine whose frames last 1/64 s (exact in
// binary, so times add up without rounding), a UI stage, and a journal of the callbacks widgets make.

#include <cmath>
#include <string>
#include <vector>

#include "platform/core/time.h"
#include "platform/lua/reference.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/ui_stage.h"

namespace widgettest {

inline constexpr double kFrame = 1.0 / 64;

// Callbacks as a Lua script would receive them: each records its name (with an integer argument, or
// the name of a scene object argument, in parentheses) and the game time of the call.
class CallJournal {
public:
    platform::lua::Function Recorder(std::string name);
    // The names in call order, joined by ",".
    std::string Names() const;
    // Game times of the calls with that name.
    std::vector<double> TimesOf(const std::string& name) const;
    void Clear() { calls_.clear(); }

private:
    struct Call {
        std::string name;
        double time;
    };
    std::vector<Call> calls_;
};

class GestureTest : public Corvix::test::EngineTest {
protected:
    // Runs frames for `seconds` of game time (at least one frame).
    void Run(double seconds) { engine.Frames(std::max(1, int(std::lround(seconds / kFrame))), kFrame); }
    void Frame() { engine.Frames(1, kFrame); }

    Corvix::test::UiStage stage;
    CallJournal journal;
};

}  // namespace widgettest
