#pragma once
// Delayed and conditional actions for scripts: each operation starts a routine on a component (the game
// manager when none is given), so the routine ends with that component, and answers its handle (scripts
// get an Engine.Routine they can stop). Scripts give delays in seconds of game time.

#include <functional>
#include <variant>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/routine.h"
#include "platform/reflect/fwd.h"

namespace Corvix {

// Any of the engine's waits.
using WaitInstruction = std::variant<platform::NextFrame, platform::EndOfFrame, platform::Seconds,
                                     platform::RealSeconds, platform::Until, platform::While>;

// One step of a chained delay: wait for `delay`, then run `operation` when present.
struct CoroutinePack {
    WaitInstruction delay;
    std::function<void()> operation;
};

// A step of a chained delay as scripts hold it (CoroutineAgent.PackCoroutine's answer).
class CoroutineStep final : public platform::Object {
public:
    explicit CoroutineStep(CoroutinePack step) : pack(std::move(step)) {}
    static void Describe(platform::reflect::ClassBuilder<CoroutineStep>& c);
    CoroutinePack pack;
};

class CoroutineAgent : public platform::Object {
public:
    using Operation = std::function<void()>;

    static void Describe(platform::reflect::ClassBuilder<CoroutineAgent>& c);

    // Every operation runs its routine on `behaviour`, or on the game manager when it is null. Without a
    // live owner nothing starts: an empty handle and an error line.

    // Runs `operation` at the end of the current frame.
    static platform::RoutineHandle WaitForEndOfFrame(Operation operation,
                                                     platform::Component* behaviour = nullptr);
    // Runs `operation` after `delay` seconds of game time.
    static platform::RoutineHandle DelayAction(float delay, Operation operation,
                                               platform::Component* behaviour = nullptr);
    // Waits for `delay`, then runs `operation`; without an operation the routine ends at once.
    static platform::RoutineHandle DelayAction(WaitInstruction delay, Operation operation,
                                               platform::Component* behaviour = nullptr);
    // The pair for the chained form.
    static CoroutinePack PackCoroutine(WaitInstruction delay, Operation operation);
    // For each step in order: waits for its delay, then runs its operation; the next wait starts after.
    static platform::RoutineHandle DelayAction(platform::Component* behaviour,
                                               std::vector<CoroutinePack> steps);
    // Checks `condition` now and then once per frame, and runs `operation` the first time it answers false
    // (at once when it already does, or when there is no condition). Without an operation nothing runs.
    static platform::RoutineHandle WaitUntil(std::function<bool()> condition, Operation operation,
                                             platform::Component* behaviour = nullptr);

private:
    CoroutineAgent() = default;
};

}  // namespace Corvix
