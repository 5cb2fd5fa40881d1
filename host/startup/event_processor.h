#pragma once
// The main-thread queue: any thread queues actions, and the main thread runs them in its next frame.

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/core/component.h"

namespace Corvix {

class EventProcessor : public platform::Component {
public:
    using Action = std::function<void()>;

    // Main thread: the processor component, created on first use on an object "EventProcessor" that
    // survives scene loads; nullptr when no engine runs. It must exist for queued actions to run.
    static EventProcessor* Instance();
    // Any thread: queues `action` to run on the main thread in the processor's next per-frame step, after
    // the actions queued before it. An empty action is ignored.
    static void QueueEvent(Action action);

protected:
    // Takes the whole queue and runs it in order. Actions queued meanwhile wait for the next frame. An
    // action that throws is logged as an Exception line and the rest still run.
    void OnUpdate() override;

private:
    static inline std::mutex m_queueLock;
    static inline std::deque<Action> m_queuedEvents;     // guarded by m_queueLock
    static inline std::deque<Action> m_executingEvents;  // main thread only
    // True when nothing was queued since the last take; cleared by QueueEvent and set again under the
    // lock by the take, so an action queued during a run is seen next frame.
    static inline std::atomic<bool> noActionQueueToExecuteUpdateFunc{true};
};

}  // namespace Corvix
