/*
 * Runs callbacks after a wait, as routines owned by a component. The public forms reduce to two
 * routines, WaitThenRun for one action and RunSteps for a chain, and both go through Wait for the
 * pause and Start for the owner. Describe gives scripts narrower versions that wrap the resulting
 * handle.
 */
#include "host/startup/coroutine_agent.h"

#include <memory>
#include <utility>

#include "host/startup/facade.h"
#include "host/startup/noti_const.h"
#include "platform/core/log.h"
#include "platform/reflect/registry.h"

namespace Corvix {
namespace {

using platform::Routine;
using platform::RoutineHandle;

// The result can still be null when no game manager is registered, so Start checks it.
platform::Component* OwnerOr(platform::Component* behaviour) {
    if (behaviour) return behaviour;
    return AppFacade::Instance()->GetManager<platform::Component>(ManagerName::Game);
}

RoutineHandle Start(platform::Component* behaviour, Routine routine) {
    platform::Component* owner = OwnerOr(behaviour);
    if (owner == nullptr || !owner->IsAlive()) {
        platform::LogError("CoroutineAgent: no live component to run the routine on");
        return {};
    }
    return owner->StartRoutine(std::move(routine));
}

// The wait is taken by value so that it lives in the coroutine frame across the suspension. The
// variant holds one alternative at a time, so a single branch awaits.
Routine Wait(WaitInstruction delay) {
    if (auto* w = std::get_if<platform::NextFrame>(&delay))
        co_await *w;
    else if (auto* w = std::get_if<platform::EndOfFrame>(&delay))
        co_await *w;
    else if (auto* w = std::get_if<platform::Seconds>(&delay))
        co_await *w;
    else if (auto* w = std::get_if<platform::RealSeconds>(&delay))
        co_await *w;
    else if (auto* w = std::get_if<platform::Until>(&delay))
        co_await std::move(*w);
    else if (auto* w = std::get_if<platform::While>(&delay))
        co_await std::move(*w);
}

Routine WaitThenRun(WaitInstruction delay, CoroutineAgent::Operation operation) {
    // Tested before the wait, so a missing operation ends the routine without any delay. RunSteps
    // differs: a step without an operation still waits and so serves as a plain pause.
    if (!operation) co_return;
    co_await Wait(std::move(delay));
    operation();
}

// Delays add up, because each wait starts after the previous operation returns: steps of 1 and 2
// seconds run their operations about 1 and 3 seconds after the start. The vector is taken by value
// to keep the steps alive in the frame between waits.
Routine RunSteps(std::vector<CoroutinePack> steps) {
    for (auto& step : steps) {
        co_await Wait(std::move(step.delay));
        if (step.operation) step.operation();
    }
}

}  // namespace

// The handle a script holds; nothing when the routine could not start.
std::unique_ptr<platform::RoutineRef> ForScript(RoutineHandle handle) {
    return std::make_unique<platform::RoutineRef>(std::move(handle));
}

// Only the name is published, so a script can hold a step and hand it back but cannot read or
// change its pack.
void CoroutineStep::Describe(platform::reflect::ClassBuilder<CoroutineStep>& c) {
    c.Name("CoroutineStep");
}

void CoroutineAgent::Describe(platform::reflect::ClassBuilder<CoroutineAgent>& c) {
    // Scripts pass seconds of game time and functions; the forms that take any wait are for the host.
    using platform::reflect::Defaults;
    // Defaults(nullptr) lets a script leave out the trailing behaviour, which then selects the
    // game manager in OwnerOr.
    c.Name("CoroutineAgent")
        .StaticMethod(
            "WaitForEndOfFrame",
            [](Operation operation, platform::Component* behaviour) {
                return ForScript(WaitForEndOfFrame(std::move(operation), behaviour));
            },
            Defaults(nullptr))
        .StaticMethod(
            "DelayAction",
            [](float delay, Operation operation, platform::Component* behaviour) {
                return ForScript(DelayAction(delay, std::move(operation), behaviour));
            },
            Defaults(nullptr))
        .StaticMethod("DelayAction",
                      [](platform::Component* behaviour, std::vector<CoroutineStep*> steps) {
                          std::vector<CoroutinePack> packs;
                          // Null entries are skipped. Each pack is copied, not moved, so the
                          // script's step stays intact and can be used in another chain.
                          for (const CoroutineStep* step : steps)
                              if (step) packs.push_back(step->pack);
                          return ForScript(DelayAction(behaviour, std::move(packs)));
                      })
        .StaticMethod("PackCoroutine",
                      [](float delay, Operation operation) {
                          return std::make_unique<CoroutineStep>(
                              PackCoroutine(platform::Seconds{delay}, std::move(operation)));
                      })
        .StaticMethod(
            "WaitUntil",
            [](std::function<bool()> condition, Operation operation, platform::Component* behaviour) {
                return ForScript(WaitUntil(std::move(condition), std::move(operation), behaviour));
            },
            Defaults(nullptr));
}

RoutineHandle CoroutineAgent::WaitForEndOfFrame(Operation operation, platform::Component* behaviour) {
    return DelayAction(platform::EndOfFrame{}, std::move(operation), behaviour);
}

RoutineHandle CoroutineAgent::DelayAction(float delay, Operation operation, platform::Component* behaviour) {
    // Wrapping the number in Seconds selects the WaitInstruction overload; passing the bare float
    // would call this same function again.
    return DelayAction(platform::Seconds{delay}, std::move(operation), behaviour);
}

RoutineHandle CoroutineAgent::DelayAction(WaitInstruction delay, Operation operation,
                                          platform::Component* behaviour) {
    return Start(behaviour, WaitThenRun(std::move(delay), std::move(operation)));
}

CoroutinePack CoroutineAgent::PackCoroutine(WaitInstruction delay, Operation operation) {
    return {std::move(delay), std::move(operation)};
}

RoutineHandle CoroutineAgent::DelayAction(platform::Component* behaviour, std::vector<CoroutinePack> steps) {
    return Start(behaviour, RunSteps(std::move(steps)));
}

RoutineHandle CoroutineAgent::WaitUntil(std::function<bool()> condition, Operation operation,
                                        platform::Component* behaviour) {
    // The wait lasts as long as the condition answers true: with answers true, true, false the
    // operation runs after the third check.
    return DelayAction(platform::While{std::move(condition)}, std::move(operation), behaviour);
}

}  // namespace Corvix
